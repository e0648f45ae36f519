#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

// The maker's particulars that the about box shows. Every value here is a placeholder that
// reaches nobody (reserved example domains, numbers of zeros, drawn pictures): the maker's
// real values replace them in this file's .cpp, and the language files' entries for the
// texts in words (offices, rights and registration lines) follow them.
namespace qorvel::about {

struct TMakerParticulars {
    QString Office1;           // first office: name and city, a line break, its telephone
    QString Office2;           // second office, same form
    QString CallCentreNumber;  // under the "ÇAĞRI MERKEZİ" caption
    QStringList WebAddresses;  // three bare host names
    QStringList SupportMails;  // four e-mail addresses
    QString Fax;
    QString RightsLine;        // all rights reserved, with the legal name
    QString RegistrationLine;  // the official registration
    QStringList TeamLines;     // the credits list's designed lines (never shown)
};

const TMakerParticulars& MakerParticulars();

// The maker's logo, 64 x 64.
QPixmap MakerLogo();
// The maker's picture across the window, 502 x 241; its lower part stays light because the
// offices and the call centre are written over it.
QPixmap MakerPicture();

}  // namespace qorvel::about
