/*
 * Keeps the results of adaptive speech tests, one track per test condition, records levels while a
 * test runs, and paints them as a diagram on screen or on a printed page. AdaptiveDiagram holds
 * the tracks, the run state (active track, active and scored flags, pending initialisation) and
 * the change callback. Its subclasses only describe the layout: columns of grid lines, titles,
 * caption, axis title, reference bands and result bars, each placed in diagram x units. Painting
 * first draws the grid, labels and bands, then a bar for each track that already has levels.
 */
#include "AdaptiveDiagram.h"

#include "platform/Rounding.h"
#include "tone/DiagramPaint.h"
#include "tone/PixelCanvas.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <algorithm>

namespace lyr {

namespace {

// Colours of the reference bands and result bars, plus the green and red used for the grid lines
// of the running track.
const QColor kNavy(0, 0, 128);
const QColor kOlive(128, 128, 0);
const QColor kMaroon(128, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kBlueBar(64, 64, 255);
const QColor kRedBar(255, 64, 64);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

} // namespace

QString adaptiveResultText(double threshold)
{
    // QLocale rounds a tie of the last digit away from zero, as the
    // workstation's results have always been written.
    return QLocale(QLocale::German, QLocale::Germany).toString(threshold, 'f', 1);
}

double adaptiveBarFill(const AdaptiveTestData &t)
{
    // At or below the start the bar is empty. A target not above the start gives a full bar, which
    // also keeps the division below from dividing by zero. Example: start 0, target 20 and
    // progress 5 give 0.25.
    if (t.Progress <= t.ProgressStart)
        return 0;
    if (t.ProgressTarget <= t.ProgressStart)
        return 1;
    const double f = double(t.Progress - t.ProgressStart) / (t.ProgressTarget - t.ProgressStart);
    return std::clamp(f, 0.0, 1.0);
}

// --- tracks --------------------------------------------------------------------------

AdaptiveDiagram::AdaptiveDiagram(std::unique_ptr<DiagramProperties> properties,
                                 std::initializer_list<int> slotsMade)
    : m_properties(std::move(properties))
{
    // Slot 0 gets a plain track and every other listed slot gets a masked one. Slots not listed
    // stay empty, and track() returns null for them.
    for (int slot : slotsMade) {
        if (slot == 0)
            m_tracks[0] = std::make_unique<AdaptiveTestData>();
        else
            m_tracks[size_t(slot)] = std::make_unique<MaskedAdaptiveTestData>();
    }
}

AdaptiveDiagram::~AdaptiveDiagram() = default;

AdaptiveTestData *AdaptiveDiagram::track(int i) const
{
    // A condition number out of range (a damaged scheme) has no track.
    return i >= 0 && i < int(m_tracks.size()) ? m_tracks[size_t(i)].get() : nullptr;
}

void AdaptiveDiagram::setTrack(int i, const AdaptiveTestData &source)
{
    if (AdaptiveTestData *t = track(i))
        t->assign(source); // which clears Modified
}

bool AdaptiveDiagram::modified() const
{
    return std::any_of(m_tracks.begin(), m_tracks.end(),
                       [](const auto &t) { return t && t->Modified; });
}

void AdaptiveDiagram::setActive(bool on)
{
    AdaptiveTestData *t = track(m_activeTrack);
    // Switching on only marks the track for initialisation; the next recordLevel does it.
    // Switching off discards the partial result of a track that has not finished.
    if (t && on != m_active) {
        if (on)
            m_needsInit = true;
        else if (!t->Finished)
            t->reset();
    }
    m_active = on;
    changed();
}

void AdaptiveDiagram::setScored(bool on)
{
    m_scored = on;
    changed();
}

void AdaptiveDiagram::recordLevel(int i, int increment, int level)
{
    AdaptiveTestData *t = track(i);
    if (!t)
        return;
    // Initialisation after setActive(true) resets the track named by i and seeds it with the
    // diagram's start, target, record limit and noise level. It happens once per activation.
    if (m_needsInit) {
        t->reset();
        t->ProgressStart = m_progressStart;
        t->ProgressTarget = m_progressTarget;
        t->RecordLimit = m_recordLimit;
        t->NoiseLevel = m_noiseLevel;
        m_needsInit = false;
    }
    t->setProgress(t->Progress + increment);
    t->addLevel(level);
    // Modified makes modified() report the change until setTrack assigns the track again.
    t->Modified = true;
    changed();
}

void AdaptiveDiagram::changed()
{
    if (m_changed)
        m_changed();
}

// --- painting ------------------------------------------------------------------------

void AdaptiveDiagram::setBounds(const QRect &client)
{
    m_client = client;
    m_properties->setRect(EdgeRect::fromQRect(client));
}

void AdaptiveDiagram::paint(QPainter &painter, const QRect &client)
{
    // Bounds are pushed to the properties only when the client area has changed size or place.
    if (client != m_client)
        setBounds(client);
    painter.save();
    painter.setClipRect(client);
    painter.fillRect(client, diagramPaint::kBtnFace);
    diagramPaint::setFont(painter, m_properties->fontHeight());
    drawGrid(painter);
    drawResults(painter);
    diagramPaint::etchedFrame(painter, client);
    painter.restore();
}

void AdaptiveDiagram::printTo(QPainter &painter, const QRect &plot)
{
    // Printing lays the plot out on the page rectangle. Both rectangles are put back afterwards,
    // so the screen layout stays as it was.
    const EdgeRect savedBounds = m_properties->boundsRect();
    const EdgeRect savedPlot = m_properties->plotRect();
    m_properties->setPlotRect(EdgeRect::fromQRect(plot));
    painter.save();
    diagramPaint::setFont(painter, m_properties->fontHeight());
    drawGrid(painter);
    drawResults(painter);
    painter.restore();
    m_properties->setBoundsRect(savedBounds);
    m_properties->setPlotRect(savedPlot);
}

QColor AdaptiveDiagram::lineColour(const Column &column) const
{
    // Grid lines turn green (scored) or red only in the columns that list the active track, and
    // only while a test runs. A -1 entry never matches a track.
    if (!m_active)
        return Qt::black;
    const bool mine = std::find(column.tracks.begin(), column.tracks.end(),
                                int8_t(m_activeTrack)) != column.tracks.end();
    if (!mine)
        return Qt::black;
    return m_scored ? kGreen : kRed;
}

void AdaptiveDiagram::drawGrid(QPainter &painter)
{
    const DiagramProperties &p = *m_properties;
    const EdgeRect plot = p.plotRect();
    const QFontMetrics fm(painter.font());
    const int h = fm.height();
    const auto x = [&p](int v) { return p.xToPixel(v); };
    const auto y = [&p](int v) { return p.yToPixel(v); };

    {
        PixelCanvas canvas(painter, Qt::black, 1);
        // lines() and labels() give the first value, the last value and the step, and the loops
        // run from the first to the last value inclusive.
        const std::array<int, 3> l = lines();
        for (const Column &column : columns()) {
            canvas.setColour(lineColour(column));
            for (int v = l[0]; v <= l[1]; v += l[2])
                canvas.line({x(column.from), y(v)}, {x(column.to), y(v)});
        }
    }

    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    const std::array<int, 3> l = labels();
    for (int v = l[0]; v <= l[1]; v += l[2]) {
        const QString label = QString::asprintf(" %d  ", v);
        // Each label is centred vertically on its line and appears both left of the plot and just
        // right of it.
        const int top = y(v) - h / 2;
        diagramPaint::text(painter, plot.left - fm.horizontalAdvance(label), top, label, Qt::black);
        diagramPaint::text(painter, plot.right + 1, top, label, Qt::black);
    }
    const auto centred = [&](const QString &s, std::pair<int, int> span, int top) {
        const int mid = (x(span.first) + x(span.second)) / 2;
        diagramPaint::text(painter, mid - fm.horizontalAdvance(s) / 2, top, s, Qt::black);
    };
    for (const auto &[title, span] : titles())
        centred(title, span, plot.top - h / 2 - h);
    const auto [captionText, captionSpan] = caption();
    centred(captionText, captionSpan, plot.bottom + h / 2);

    const QString axis = axisTitle();
    // The origin is moved three line heights left of the plot and half the text width below its
    // middle. After the -90° turn the text therefore runs upward, centred on the plot's height.
    painter.translate(plot.left - 3 * h,
                      plot.top + plot.height() / 2 + fm.horizontalAdvance(axis) / 2);
    painter.rotate(-90);
    diagramPaint::text(painter, 0, 0, axis, Qt::black);
    painter.restore();

    PixelCanvas canvas(painter, Qt::black, 1);
    for (const Band &b : bands()) {
        canvas.setColour(b.colour);
        // A band covers centre ± h. Example: the ILD band {1, 5, -12, 1} fills from -13 to -11
        // across x 1 to 5.
        canvas.rectFilled(x(b.x1), y(b.centre - b.h), x(b.x2), y(b.centre + b.h));
    }
}

std::optional<AdaptiveDiagram::Bar> AdaptiveDiagram::barOf(int track) const
{
    for (const Bar &b : bars())
        if (b.track == track)
            return b;
    return std::nullopt;
}

bool AdaptiveDiagram::barRect(int i, EdgeRect *rect, int *centre) const
{
    const AdaptiveTestData *t = track(i);
    const std::optional<Bar> bar = barOf(i);
    // No track, no bar for it, or no level recorded yet means nothing is drawn.
    if (!t || !bar || t->levelCount() == 0)
        return false;
    const DiagramProperties &p = *m_properties;
    // The bar centres on the threshold rounded half to even, so 2.5 gives 2. The +1 on right and
    // bottom makes those edges exclusive, which is why drawResults subtracts 1 again.
    const int r = roundHalfEven(t->Threshold);
    *centre = r;
    *rect = {p.xToPixel(bar->x1), p.yToPixel(r - bar->h), p.xToPixel(bar->x2) + 1,
             p.yToPixel(r + bar->h) + 1};
    return true;
}

void AdaptiveDiagram::drawResults(QPainter &painter)
{
    for (const Bar &bar : bars()) {
        EdgeRect r;
        int centre = 0;
        if (!barRect(bar.track, &r, &centre))
            continue;
        const AdaptiveTestData &t = *track(bar.track);
        const double f = adaptiveBarFill(t);
        {
            PixelCanvas canvas(painter, bar.colour, 1);
            if (f >= 1) {
                canvas.rectFilled(r.left, r.top, r.right - 1, r.bottom - 1);
            } else {
                canvas.rectOutline(r.left, r.top, r.right - 1, r.bottom - 1);
                // The filled part grows from the left. Example: a width of 40 and a fill of 0.25
                // fill 10 pixels, from left to left + 9.
                const int filled = roundHalfEven(r.width() * f);
                if (filled > 0)
                    canvas.rectFilled(r.left, r.top, r.left + filled - 1, r.bottom - 1);
            }
        }
        painter.save();
        painter.setBackgroundMode(Qt::TransparentMode);
        // The threshold is written with a German decimal comma, e.g. -6.5 as "-6,5", and is
        // centred on the bar's rounded centre row.
        const QString text = adaptiveResultText(t.Threshold);
        const QFontMetrics fm(painter.font());
        const int mid = m_properties->yToPixel(centre);
        diagramPaint::text(painter, r.left + (r.width() - fm.horizontalAdvance(text)) / 2,
                           mid - fm.height() / 2, text, Qt::black);
        painter.restore();
    }
}

// --- the three diagrams ------------------------------------------------------------------

LyrAdaptiveMonauralDiagram::LyrAdaptiveMonauralDiagram()
    : AdaptiveDiagram(std::make_unique<AdaptiveMonauralDiagramProperties>(), {0})
{}

std::vector<AdaptiveDiagram::Column> LyrAdaptiveMonauralDiagram::columns() const
{
    // Columns are {from, to, tracks}: short grid-line spans on either side of the single bar at x
    // 1 to 5.
    return {{0, 1, {0, -1}}, {5, 6, {0, -1}}};
}

std::vector<std::pair<QString, std::pair<int, int>>> LyrAdaptiveMonauralDiagram::titles() const
{
    return {{QStringLiteral("0°"), {1, 5}}};
}

std::pair<QString, std::pair<int, int>> LyrAdaptiveMonauralDiagram::caption() const
{
    return {QStringLiteral("In Ruhe"), {1, 5}};
}

QString LyrAdaptiveMonauralDiagram::axisTitle() const
{
    return QStringLiteral("Sprachverständlichkeitsschwelle in dB");
}

std::vector<AdaptiveDiagram::Bar> LyrAdaptiveMonauralDiagram::bars() const
{
    // Bars are {track, x1, x2, half-height, colour}. Track 0 spans x 1 to 5 with a half-height of
    // 5.
    return {{0, 1, 5, 5, kYellow}};
}

LyrAdaptiveILDDiagram::LyrAdaptiveILDDiagram()
    : AdaptiveDiagram(std::make_unique<AdaptiveILDDiagramProperties>(), {1, 2, 3})
{}

std::vector<AdaptiveDiagram::Column> LyrAdaptiveILDDiagram::columns() const
{
    // The column at x 5 to 6 lies between the bars of tracks 2 and 1, so it lights up for either
    // of them.
    return {{0, 1, {2, -1}}, {5, 6, {2, 1}}, {10, 11, {1, 3}}, {15, 16, {3, -1}}};
}

std::vector<std::pair<QString, std::pair<int, int>>> LyrAdaptiveILDDiagram::titles() const
{
    return {{QStringLiteral("-90°"), {1, 5}},
            {QStringLiteral("0°"), {6, 10}},
            {QStringLiteral("+90°"), {11, 15}}};
}

std::pair<QString, std::pair<int, int>> LyrAdaptiveILDDiagram::caption() const
{
    return {QStringLiteral("Intelligibility Level Difference"), {6, 10}};
}

QString LyrAdaptiveILDDiagram::axisTitle() const
{
    return QStringLiteral("Sprachverständlichkeitsschwelle Signal/Vertäubung");
}

std::vector<AdaptiveDiagram::Band> LyrAdaptiveILDDiagram::bands() const
{
    return {{1, 5, -12, 1, kNavy}, {6, 10, -6, 1, kOlive}, {11, 15, -12, 1, kMaroon}};
}

std::vector<AdaptiveDiagram::Bar> LyrAdaptiveILDDiagram::bars() const
{
    // Track 2 is drawn under -90°, track 1 under 0° and track 3 under +90°, matching the titles'
    // spans.
    return {{2, 1, 5, 1, kBlueBar}, {1, 6, 10, 1, kYellow}, {3, 11, 15, 1, kRedBar}};
}

LyrAdaptiveBILDDiagram::LyrAdaptiveBILDDiagram()
    : AdaptiveDiagram(std::make_unique<AdaptiveBILDDiagramProperties>(), {2, 3, 4, 5})
{}

std::vector<AdaptiveDiagram::Column> LyrAdaptiveBILDDiagram::columns() const
{
    return {{0, 1, {4, -1}}, {5, 6, {4, 5}}, {10, 11, {5, -1}}};
}

std::vector<std::pair<QString, std::pair<int, int>>> LyrAdaptiveBILDDiagram::titles() const
{
    return {{QStringLiteral("-90°"), {1, 5}}, {QStringLiteral("+90°"), {6, 10}}};
}

std::pair<QString, std::pair<int, int>> LyrAdaptiveBILDDiagram::caption() const
{
    // The span {5, 6} centres the caption between the two title spans.
    return {QStringLiteral("Binaural Intelligibility Level Difference"), {5, 6}};
}

QString LyrAdaptiveBILDDiagram::axisTitle() const
{
    return QStringLiteral("Sprachverständlichkeitsschwelle Signal/Vertäubung");
}

std::vector<AdaptiveDiagram::Band> LyrAdaptiveBILDDiagram::bands() const
{
    return {{1, 5, -6, 1, kMaroon}, {6, 10, -6, 1, kNavy}};
}

std::vector<AdaptiveDiagram::Bar> LyrAdaptiveBILDDiagram::bars() const
{
    return {{4, 1, 5, 1, kRedBar}, {5, 6, 10, 1, kBlueBar}};
}

} // namespace lyr
