#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Velquor Communication Tester 2.7.4");
    window.show();
    return app.exec();
}
