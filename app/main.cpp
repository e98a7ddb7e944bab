// Program entry. The screens are not built yet: until they are, it opens an
// empty landscape window so that the run command has something to start.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("Tilt-shift time-lapse camera");
    window.setAlignment(Qt::AlignCenter);
    window.resize(1024, 768);
    window.show();
    return app.exec();
}
