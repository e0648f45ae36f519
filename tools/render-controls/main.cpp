// Renders each control kind and a few header bars, once plainly and once with the skin, into
// PNG files: <folder>/plain/*.png and <folder>/skin/*.png, plus a sheet of all of them.
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTreeWidgetItem>
#include <cstdio>
#include <cstdlib>

#include "platform/controls/ControlsButtons.h"
#include "platform/controls/ControlsEdits.h"
#include "platform/controls/ControlsImages.h"
#include "platform/controls/ControlsLabels.h"
#include "platform/controls/ControlsMisc.h"
#include "platform/controls/ControlsPanels.h"
#include "platform/controls/Skin.h"
#include "platform/os/System.h"
#include "ztlib/ui/ZTFormHeader.h"

namespace {

// Draws a square transparent pixmap holding an antialiased rounded rectangle with a white bold
// letter centred in it. For size 32, the rectangle spans 1 to 31 with a corner radius of 6.4, and
// the font is 32*6/10 = 19 pixels in integer math.
QPixmap badge(int size, QColor color, const QString& letter) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
    p.fillPath(path, color);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(size * 6 / 10);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
    return pixmap;
}

// Uses a pixel size rather than a point size, so the rendered text height does not depend on the
// logical DPI of the offscreen screen.
QFont tahoma(int pixels, bool bold = false) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The form owns every widget through the parent chain, so deleting it frees them all. `pieces`
// pairs a file name with a non-owning pointer to a child that is grabbed on its own.
struct Gallery {
    QWidget* form;
    std::vector<std::pair<QString, QWidget*>> pieces;
};

// Builds one complete sample form. `images` must outlive the form, because the header and buttons
// refer to its entries by index: 0 for the header, 1 for the run button, 2 for the OK button.
Gallery build(TImageList* images) {
    auto* form = new QWidget;
    form->setProperty("SkinSection", QStringLiteral("FORM"));
    form->setFont(tahoma(13));
    form->resize(760, 680);
    Gallery g{form, {}};

    auto* header = new TZTFormHeader(form);
    header->resize(760, 70);
    header->SetImageList(images);
    header->SetImageIndex(0);
    header->SetTitleFontColor(5786691);
    auto* heading = new TsLabelFX(header);
    heading->setFont(tahoma(21, true));
    heading->SetFontColor(5786691);
    heading->SetCaption(QStringLiteral("Qorvel Installer"));
    heading->move(46, 22);
    g.pieces.push_back({QStringLiteral("header-main"), header});

    auto* columns = new TsPanel(form);
    columns->resize(760, 22);
    columns->SetAlign(qorvel::alTop);
    columns->SetBevelOuter(bvNone);
    columns->move(0, 100);
    // Each entry pairs a UTF-8 caption literal with its x offset, which is why the caption goes
    // through fromUtf8.
    for (auto [text, left] : {std::pair{"Program Adı", 10}, {"Yüklü Sürüm", 215}, {"İşlem", 320}}) {
        auto* l = new TsLabel(columns);
        l->setFont(tahoma(13, true));
        l->SetFontColor(5786691);
        l->SetCaption(QString::fromUtf8(text));
        l->move(left, 3);
    }
    g.pieces.push_back({QStringLiteral("panel-columns"), columns});

    auto* bottom = new TsPanel(form);
    bottom->resize(760, 49);
    bottom->SetAlign(qorvel::alBottom);
    auto* help = new TsButton(bottom);
    help->SetCaption(QStringLiteral("Yardım"));
    help->setGeometry(9, 6, 108, 37);
    auto* type = new TsButton(bottom);
    type->SetCaption(QStringLiteral("Sunucu Kurulumu"));
    type->setGeometry(124, 6, 174, 37);
    type->SetHint(QStringLiteral("Kurulum tipini değiştirmek için tıklayınız"));
    type->SetShowHint(true);
    auto* download = new TsCheckBox(bottom);
    download->SetCaption(QStringLiteral("Sadece Dosyaları İndir"));
    download->move(310, 15);
    auto* quick = new TsCheckBox(bottom);
    quick->SetCaption(QStringLiteral("Hızlı Kurulum Yap"));
    quick->SetChecked(true);
    quick->move(473, 15);
    auto* run = new TsButton(bottom);
    run->SetCaption(QStringLiteral("İşleme Başla"));
    run->SetImages(images);
    run->SetImageIndex(1);
    run->SetGlyphRight(true);
    run->setGeometry(612, 6, 137, 37);
    g.pieces.push_back({QStringLiteral("panel-bottom-bar"), bottom});
    g.pieces.push_back({QStringLiteral("button-with-image"), run});
    g.pieces.push_back({QStringLiteral("checkbox"), quick});

    auto* status = new TsStatusBar(form);
    status->resize(760, 22);
    status->SetAlign(qorvel::alBottom);
    status->AddPanel(200)->SetText(QStringLiteral("Sunucu: 127.0.0.1"));
    status->AddPanel(200)->SetText(QStringLiteral("Sürüm s8.02.04"));
    g.pieces.push_back({QStringLiteral("statusbar"), status});

    auto* box = new TsScrollBox(form);
    box->SetAlign(qorvel::alLeft);
    box->resize(420, 10);
    const char* names[] = {"Qorvel Muhasebe",       "Qorvel Stok", "Qorvel Bordro",
                           "Qorvel Kontrol Paneli", "Qorvel CRM",  "Qorvel Üretim"};
    int i = 0;
    for (const char* name : names) {
        // Rows are created in the scroll box's content widget rather than the box itself, so they
        // scroll inside it.
        auto* row = new TsPanel(box->Content());
        row->resize(400, 50);
        row->move(0, 5000);
        row->SetAlign(qorvel::alTop);
        row->SetBevelOuter(bvNone);
        auto* title = new TsLabel(row);
        title->setFont(tahoma(16, true));
        title->SetAutoSize(false);
        title->SetCaption(QString::fromUtf8(name));
        title->setGeometry(10, 5, 200, 20);
        auto* version = new TsLabel(row);
        version->setFont(tahoma(16));
        // Odd rows (1, 3, 5) show a version with a checked update box, even rows an unchecked
        // install box. Row 3 is also disabled, giving one disabled-and-checked sample.
        version->SetCaption(i % 2 ? QStringLiteral("8.02.01") : QStringLiteral("Yüklü Değil"));
        version->move(215, 5);
        auto* link = new TsWebLabel(row);
        link->SetCaption(QStringLiteral("Bu program hakkında daha çok bilgi"));
        link->SetURL(QStringLiteral("http://127.0.0.1/"));
        link->move(10, 28);
        auto* check = new TsCheckBox(row);
        check->SetCaption(i % 2 ? QStringLiteral("Güncelle") : QStringLiteral("Yükle"));
        check->SetChecked(i % 2);
        check->SetEnabled(i != 3);
        check->move(320, 15);
        ++i;
    }
    g.pieces.push_back({QStringLiteral("scrollbox-rows"), box});

    auto* side = new TsPanel(form);
    side->SetAlign(qorvel::alClient);
    side->SetBevelOuter(bvNone);
    side->SetColor(clWindow);
    side->setProperty("SkinSection", QStringLiteral("FORM"));
    side->SetSkinSection(QStringLiteral("FORM"));
    int y = 8;
    // Stacks widgets downward from y = 8 with a 10 px gap. A positive height also forces the width
    // to 300, while -1 keeps the widget's own size. For example, a 24 px combo placed at y = 40
    // moves y to 74.
    auto place = [&](QWidget* w, int height = -1) {
        w->move(12, y);
        if (height > 0)
            w->resize(300, height);
        y += w->height() + 10;
    };
    auto* plain = new TsLabel(side);
    plain->SetCaption(QStringLiteral("İlk Kurulum İçin Tercih Edilen Disk Sürücüsü"));
    place(plain);
    g.pieces.push_back({QStringLiteral("label"), plain});
    auto* cut = new TsLabel(side);
    // With auto-size off and a fixed 200x18 box, the caption is too long to fit, so the end
    // ellipsis is exercised.
    cut->SetAutoSize(false);
    cut->SetCaption(QStringLiteral("Programı sunucu bilgisayardan güncelleyebilirsiniz."));
    cut->SetEllipsisPosition(epEndEllipsis);
    cut->resize(200, 18);
    place(cut);
    g.pieces.push_back({QStringLiteral("label-ellipsis"), cut});
    auto* fx = new TsLabelFX(side);
    fx->setFont(tahoma(21, true));
    fx->SetCaption(QStringLiteral("Yardım Konuları"));
    place(fx);
    g.pieces.push_back({QStringLiteral("label-effect"), fx});
    auto* web = new TsWebLabel(side);
    web->SetCaption(QStringLiteral("Yapılan güncellemeler"));
    place(web);
    g.pieces.push_back({QStringLiteral("weblabel"), web});
    // Uses place() with 24 px like the other single-line fields, so all of them share one width
    // and height.
    auto* drives = new TDriveComboBox(side);
    place(drives, 24);
    g.pieces.push_back({QStringLiteral("combobox-drives"), drives});
    auto* combo = new TsComboBox(side);
    combo->SetItems({QStringLiteral("Türkçe"), QStringLiteral("English")});
    combo->SetItemIndex(0);
    place(combo, 24);
    g.pieces.push_back({QStringLiteral("combobox"), combo});
    auto* edit = new TsEdit(side);
    edit->SetTextHint(QStringLiteral("IP adresini giriniz"));
    place(edit, 24);
    g.pieces.push_back({QStringLiteral("edit-texthint"), edit});
    auto* port = new TsNumberEdit(side);
    port->SetDisplayFormat(QStringLiteral("#####"));
    port->SetValue(3056);
    place(port, 24);
    g.pieces.push_back({QStringLiteral("numberedit"), port});
    auto* progress = new TsProgressBar(side);
    progress->SetPosition(45);
    place(progress, 18);
    g.pieces.push_back({QStringLiteral("progressbar"), progress});
    auto* memo = new TsMemo(side);
    memo->SetScrollBars(ssVertical);
    memo->SetLines({QStringLiteral("1- Qorvel programları Firebird veya MS SQL Server"),
                    QStringLiteral("   veritabanı ile çalışır."),
                    QStringLiteral("2- Firebird kurulumu otomatik yapılır."),
                    QStringLiteral("3- SQL Server kurulumunu kendiniz yapmalısınız.")});
    place(memo, 80);
    g.pieces.push_back({QStringLiteral("memo"), memo});
    auto* bevel = new TBevel(side);
    place(bevel, 2);
    g.pieces.push_back({QStringLiteral("bevel"), bevel});
    auto* cancel = new TsSpeedButton(side);
    cancel->SetCaption(QStringLiteral("İptal"));
    cancel->resize(83, 33);
    auto* ok = new TsButton(side);
    ok->SetCaption(QStringLiteral("Tamam"));
    ok->SetImages(images);
    ok->SetImageIndex(2);
    ok->resize(99, 36);
    // OK and the disabled button are moved to the current y before place() handles the speed
    // button. All three share one row at x = 12, 110 and 215, but y advances only by the speed
    // button's 33 px plus the gap.
    ok->move(110, y);
    auto* disabled = new TsButton(side);
    disabled->SetCaption(QStringLiteral("Vazgeç"));
    disabled->SetEnabled(false);
    disabled->resize(99, 36);
    disabled->move(215, y);
    place(cancel);
    g.pieces.push_back({QStringLiteral("speedbutton"), cancel});
    g.pieces.push_back({QStringLiteral("button"), ok});
    // The tree and the image are positioned by hand at the final y, side by side, without
    // advancing y.
    auto* tree = new TsTreeView(side);
    auto* root = new QTreeWidgetItem(tree, {QStringLiteral("Kurulum")});
    new QTreeWidgetItem(root, {QStringLiteral("Sunucu")});
    new QTreeWidgetItem(root, {QStringLiteral("İstemci")});
    tree->expandAll();
    // The image is offset 10 px below the tree's top and sits at x = 170, just right of the
    // 140-px-wide tree.
    tree->move(12, y);
    tree->resize(140, 70);
    g.pieces.push_back({QStringLiteral("treeview"), tree});
    auto* picture = new TImage(side);
    picture->SetPicture(badge(48, QColor(0x3f, 0x7f, 0xcc), QStringLiteral("Z")));
    picture->SetAutoSize(true);
    picture->move(170, y + 10);
    g.pieces.push_back({QStringLiteral("image"), picture});
    return g;
}

// The headers of the dialogs and of a header that draws its own title and circle.
std::vector<std::pair<QString, QWidget*>> headers(TImageList* images) {
    std::vector<std::pair<QString, QWidget*>> list;
    // Each header lives in its own top-level holder of the same size, so grabbing the holder
    // captures exactly the header. The holders are returned to the caller, which deletes them
    // after saving.
    auto make = [&](int height, int colour, const QString& heading, QPoint at) {
        auto* holder = new QWidget;
        holder->resize(420, height);
        auto* h = new TZTFormHeader(holder);
        h->resize(420, height);
        h->SetTitleFontColor(colour);
        auto* l = new TsLabel(h);
        l->setFont(tahoma(21, true));
        l->SetFontColor(colour);
        l->SetCaption(heading);
        l->move(at);
        return std::pair{holder, h};
    };
    auto [d1, h1] = make(52, 2171169, QStringLiteral("Kurulum Şeklini Seçiniz"), {39, 13});
    list.push_back({QStringLiteral("header-install-type"), d1});
    auto [d2, h2] = make(41, 5786691, QStringLiteral("İndirme"), {46, 8});
    h2->SetImageList(images);
    h2->SetImageIndex(0);
    list.push_back({QStringLiteral("header-download"), d2});
    // The heading label gets an empty caption, so only the text set through SetTitle shows in this
    // sample.
    auto [d3, h3] = make(41, 2171169, QString(), {0, 0});
    h3->SetTitle(QStringLiteral("Başlık"));
    h3->SetElipsCiz(true);
    list.push_back({QStringLiteral("header-title-circle"), d3});
    return list;
}

// ensurePolished applies style and fonts before grab() renders the widget and its children. A
// write failure is reported on standard error and returned as false for the caller to count.
bool save(QWidget* w, const QString& path) {
    w->ensurePolished();
    const bool ok = w->grab().save(path);
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    qorvel::os::ignoreFileSizeSignal();
    // The last argument 0 keeps a platform the user already chose. The call must come before
    // QApplication, because the platform plugin is picked in its constructor.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Substitutes are installed before any widget exists. The final printf reports which family
    // actually served Tahoma.
    qorvel::skin::InstallFontSubstitutes();
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/qorvel-shots");
    // Indexes matter: 0 is the "Q" badge, 1 the arrow and 2 the tick, as used by the headers and
    // buttons above.
    TImageList images(nullptr, 32, 32);
    images.Add(badge(32, QColor(0x3f, 0x7f, 0xcc), QStringLiteral("Q")));
    images.Add(badge(32, QColor(0x2e, 0x9d, 0x5b), QStringLiteral("▶")));
    images.Add(badge(32, QColor(0x2e, 0x9d, 0x5b), QStringLiteral("✓")));
    int failures = 0;
    // The skin state is set before building, so each pass creates a fresh gallery whose widgets
    // start out in that mode.
    for (const bool skinned : {false, true}) {
        qorvel::skin::SetActive(skinned);
        const QString dir = folder + (skinned ? QStringLiteral("/skin") : QStringLiteral("/plain"));
        QDir().mkpath(dir);
        Gallery g = build(&images);
        // Showing the form and processing events lets the alignments and layouts settle before
        // anything is grabbed.
        g.form->show();
        QApplication::processEvents();
        // The negated bool converts to 0 or 1, so `failures` counts the files that could not be
        // written.
        failures += !save(g.form, dir + QStringLiteral("/sheet.png"));
        for (auto& [name, w] : g.pieces)
            failures += !save(w, dir + QStringLiteral("/%1.png").arg(name));
        for (auto& [name, w] : headers(&images)) {
            w->show();
            QApplication::processEvents();
            failures += !save(w, dir + QStringLiteral("/%1.png").arg(name));
            // Each holder is deleted right after saving; headers() builds new ones on the next
            // pass.
            delete w;
        }
        delete g.form;
    }
    std::printf("written to %s (Tahoma drawn as %s)\n", qPrintable(folder),
                qPrintable(QFontInfo(tahoma(13)).family()));
    // Exits with 1 when any file failed, even though the other images were written.
    return failures == 0 ? 0 : 1;
}
