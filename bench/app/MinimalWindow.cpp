// The yardstick of the start-up benchmark: the least a Qt Widgets program does
// to show a window of the workstation's size.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

class Window : public QWidget
{
protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_shown) {
            m_shown = true;
            timespec used = {};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
            std::fprintf(stderr, "main window shown (processor %lld ms)\n",
                         static_cast<long long>(used.tv_sec) * 1000 + used.tv_nsec / 1000000);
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
