// Placeholder start until the main window lands; replaced by the program's real start.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}
