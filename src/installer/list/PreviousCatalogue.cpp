/*
 * Builds, on the first call, a fixed list of six catalogue lines and returns it by reference for
 * the rest of the program. Each line is a set of comma-separated NAME=value pairs: the Turkish and
 * English names, the code, the setup file, the folder, the registry key and a KPSETUPVAR of 0 or
 * 1.
 */
#include "installer/list/PreviousCatalogue.h"

const QStringList& Qor7Programs() {
    // As a function-local static, the list is built once, even when several threads call, and is
    // never rebuilt.
    static const QStringList lines{
        QStringLiteral(u"PROGRAM=Qorvel Kurulum Programı,PROGRAM_EN=Qorvel Installer,KODU=QIS1,"
                       u"SETUP=qis1setup.exe,DIZIN=QorvelKurulum,"
                       u"REGISTRYKEY=ZENTORA Qorvel Kurulum Programi_is1,KPSETUPVAR=0"),
        QStringLiteral(
            u"PROGRAM=Qorvel Kontrol Paneli 7,PROGRAM_EN=Qorvel Control Panel 7,KODU=QOK7,"
            u"SETUP=qok7setup.exe,DIZIN=KontrolPanel,"
            u"REGISTRYKEY=ZENTORA Qorvel Kontrol Paneli 7_is1,KPSETUPVAR=0"),
        QStringLiteral(u"PROGRAM=Qorvel Muhasebe 7,PROGRAM_EN=Qorvel Accounting 7,KODU=QMH7,"
                       u"SETUP=qmh7setup.exe,DIZIN=Muhasebe,"
                       u"REGISTRYKEY=ZENTORA Qorvel Muhasebe 7_is1,KPSETUPVAR=1"),
        QStringLiteral(u"PROGRAM=Qorvel Stok 7,PROGRAM_EN=Qorvel Stock 7,KODU=QST7,"
                       u"SETUP=qst7setup.exe,DIZIN=Stok,"
                       u"REGISTRYKEY=ZENTORA Qorvel Stok 7_is1,KPSETUPVAR=1"),
        QStringLiteral(u"PROGRAM=Qorvel Bordro 7,PROGRAM_EN=Qorvel Payroll 7,KODU=QBR7,"
                       u"SETUP=qbr7setup.exe,DIZIN=Bordro,"
                       u"REGISTRYKEY=ZENTORA Qorvel Bordro 7_is1,KPSETUPVAR=1"),
        QStringLiteral(u"PROGRAM=Qorvel Fatura 7,PROGRAM_EN=Qorvel Invoicing 7,KODU=QFT7,"
                       u"SETUP=qft7setup.exe,DIZIN=Fatura,"
                       u"REGISTRYKEY=ZENTORA Qorvel Fatura 7_is1,KPSETUPVAR=0"),
    };
    return lines;
}
