/*
 * Helpers for starting an external program and waiting for it, for text placement and
 * edge-rectangle arithmetic, and for the comparisons used to sort list views. RunAndWait splits a
 * command line and hands the pieces to RunProgramAndWait, which runs the process while a local
 * event loop keeps the caller's painting and timers going. AlignTextOrigin's QPainter overload
 * only forwards the painter's font metrics to the QFontMetrics overload. The remaining functions
 * are independent and keep no state.
 */
#include "LyrFunctions.h"

#include "platform/Rounding.h"

#include <QCollator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QProcess>

namespace lyr {

int RunAndWait(const QString &commandLine, int showMode)
{
    Q_UNUSED(showMode);
    // Splitting follows shell quoting, so "\"C:/a b/x\" -v" gives the program "C:/a b/x" and the
    // one argument "-v". An empty or blank line gives no pieces and ends here with -1.
    QStringList arguments = QProcess::splitCommand(commandLine);
    if (arguments.isEmpty())
        return -1;
    const QString program = arguments.takeFirst();
    return RunProgramAndWait(program, arguments);
}

int RunProgramAndWait(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A path with a slash runs in its own folder. A bare name found through the search path keeps
    // the caller's working directory.
    if (program.contains(QLatin1Char('/')))
        process.setWorkingDirectory(QFileInfo(program).absolutePath());
    // The program's output goes where ours goes, as into a console of its own;
    // nothing is collected in memory.
    process.setProcessChannelMode(QProcess::ForwardedChannels);

    QEventLoop loop;
    // The connection is made before start(), so the finish that Qt reports while the loop runs is
    // the one that ends it.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start();
    if (!process.waitForStarted(-1))
        return -1;
    // The program's standard input reaches its end at once, so a program that reads input does not
    // wait for us.
    process.closeWriteChannel();
    // Waiting in a local event loop keeps painting and timers (such as record
    // lease renewal) alive; user input waits until the program has ended.
    if (process.state() != QProcess::NotRunning) {
        // Without an application object no event loop can run, so the thread blocks instead.
        if (QCoreApplication::instance())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        else
            process.waitForFinished(-1);
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return 128 + process.exitCode();
    return process.exitCode();
}

int IndexOfValue(uint16_t v, const uint16_t *values, int count)
{
    if (!values)
        return -1;
    // The bound is inclusive: count names the last index, not the number of values.
    for (int i = 0; i <= count; ++i) {
        if (values[i] == v)
            return i;
    }
    return -1;
}

void AlignTextOrigin(const QFontMetrics &metrics, const QString &text, int anchor, int &y, int &x)
{
    const int width = metrics.horizontalAdvance(text);
    const int height = metrics.height();
    // The centring bits win over the edge bits when both are set. Example: with a width of 41 and
    // taCenterX, x moves left by roundHalfEven(20.5) = 20.
    if (anchor & taCenterX)
        x -= roundHalfEven(width / 2.0);
    else if (anchor & taRightAlign)
        x -= width;
    if (anchor & taCenterY)
        y -= roundHalfEven(height / 2.0);
    else if (anchor & taBottomAlign)
        y -= height;
}

void AlignTextOrigin(const QPainter &canvas, const QString &text, int anchor, int &y, int &x)
{
    AlignTextOrigin(canvas.fontMetrics(), text, anchor, y, x);
}

void SetRectHeight(EdgeRect &rect, int height)
{
    rect.bottom = rect.top + height;
}

void SetRectWidth(EdgeRect &rect, int width)
{
    rect.right = rect.left + width;
}

int RectHeight(const EdgeRect &rect)
{
    return rect.bottom - rect.top;
}

int RectWidth(const EdgeRect &rect)
{
    return rect.right - rect.left;
}

bool PointInRect(const EdgeRect &rect, const QPoint &point)
{
    return point.x() >= rect.left && point.x() <= rect.right && point.y() >= rect.top &&
           point.y() <= rect.bottom;
}

int CompareDoubles(double a, double b)
{
    if (b > a)
        return 1;
    if (b < a)
        return -1;
    return 0;
}

int CompareAddresses(const Address &a, const Address &b)
{
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    // The collator is built once per thread on the first call, not for each comparison. Its result
    // may have any magnitude, so it is folded to -1, 0 or 1 below.
    int r = collator.compare(a.City, b.City);
    if (r == 0)
        r = collator.compare(a.ZipCode, b.ZipCode);
    if (r == 0)
        r = collator.compare(a.Street, b.Street);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool PositionFitsScreen(int left, int top, int width, int height, const QSize &screen)
{
    return left + width < screen.width() && left < screen.width() &&
           top + height < screen.height() && top < screen.height();
}

} // namespace lyr
