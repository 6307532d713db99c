// The yardstick of the start-up benchmark: the least a Qt Widgets program does
// to show a window of the workstation's size.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {

class Window : public QWidget
{
protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_shown) {
            m_shown = true;
            std::fprintf(stderr, "main window shown\n");
            std::fflush(stderr);
        }
        return QWidget::event(event);
    }

private:
    bool m_shown = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("Computeraudiometriesystem"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
