#pragma once

#include "records/AdaptiveTestData.h"
#include "tone/DiagramProperties.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace lyr {

// "%.1f" of an adaptive result with the German decimal comma; ties of the
// second decimal go away from zero (59,25 -> "59,3", -5,25 -> "-5,3").
QString adaptiveResultText(double threshold);
// How much of a track's result bar is filled: the share of the words from
// ProgressStart to ProgressTarget presented, 0..1. Nothing before ProgressStart
// is passed; a list whose target is not above its start fills at once.
double adaptiveBarFill(const AdaptiveTestData &track);

/// One diagram of the adaptive test: the result bars of the conditions it
/// shows against the reference bands of normal hearing, with the lines of the
/// condition being measured coloured red while the examiner's score of the
/// sentence is awaited and green once it is given.
///
/// It also keeps the tracks of its conditions while they are measured: a track
/// armed by setActive(true) restarts with the next recorded level and takes
/// the list's parameters then; deactivating empties an unfinished track.
/// Paints on any QPainter (widget, image, PDF page).
class AdaptiveDiagram
{
public:
    virtual ~AdaptiveDiagram();
    AdaptiveDiagram(const AdaptiveDiagram &) = delete;
    AdaptiveDiagram &operator=(const AdaptiveDiagram &) = delete;

    DiagramProperties &properties() { return *m_properties; }
    const DiagramProperties &properties() const { return *m_properties; }

    // The track of slot i, or null for a slot the diagram does not have (and
    // outside 0..5).
    AdaptiveTestData *track(int i) const;
    // A slot the diagram has takes a copy of the track, not modified; other
    // slots ignore it.
    void setTrack(int i, const AdaptiveTestData &track);
    // Whether any track changed since it was set.
    bool modified() const;

    bool active() const { return m_active; }
    // Activating arms the active track; deactivating empties it unless it is
    // finished.
    void setActive(bool on);
    bool scored() const { return m_scored; }
    void setScored(bool on);
    bool needsInit() const { return m_needsInit; }
    uint8_t activeTrack() const { return m_activeTrack; }
    void setActiveTrack(uint8_t i) { m_activeTrack = i; }
    int32_t noiseLevel() const { return m_noiseLevel; }
    void setNoiseLevel(int32_t v) { m_noiseLevel = v; }
    void setProgressStart(int32_t v) { m_progressStart = v; }
    void setProgressTarget(int32_t v) { m_progressTarget = v; }
    void setRecordLimit(int32_t v) { m_recordLimit = v; }

    // A level presented in slot i, after `increment` more words: an armed
    // track restarts first with the diagram's list parameters and noise level.
    void recordLevel(int i, int increment, int level);

    // Called whenever what the diagram shows changed.
    void setChangedHandler(std::function<void()> handler) { m_changed = std::move(handler); }

    // Lays the diagram out in a client area.
    void setBounds(const QRect &client);
    // The screen picture: background, grid, bands, bars and the etched frame.
    void paint(QPainter &painter, const QRect &client);
    // Grid, bands and bars into a plot rectangle on paper; the layout is
    // restored afterwards.
    void printTo(QPainter &painter, const QRect &plot);

    // The bar of a track as drawn: the rectangle (right and bottom one past
    // the last pixel) and its centre level; false for a missing track or one
    // without levels.
    bool barRect(int track, EdgeRect *rect, int *centre) const;

protected:
    // A column of the grid, from x value `from` to `to`, and the track whose
    // measurement colours it.
    struct Column
    {
        int from;
        int to;
        std::array<int8_t, 2> tracks; // -1: none
    };
    struct Bar
    {
        int track;
        int x1;
        int x2;
        int h;
        QColor colour;
    };
    struct Band
    {
        int x1;
        int x2;
        int centre;
        int h;
        QColor colour;
    };

    AdaptiveDiagram(std::unique_ptr<DiagramProperties> properties,
                    std::initializer_list<int> slotsMade);

    virtual void drawGrid(QPainter &painter);
    virtual void drawResults(QPainter &painter);

    // What a subclass draws.
    virtual std::vector<Column> columns() const = 0;
    // Horizontal lines: from, to, step.
    virtual std::array<int, 3> lines() const = 0;
    virtual std::array<int, 3> labels() const = 0;
    virtual std::vector<std::pair<QString, std::pair<int, int>>> titles() const = 0;
    virtual std::pair<QString, std::pair<int, int>> caption() const = 0;
    virtual QString axisTitle() const = 0;
    virtual std::vector<Band> bands() const { return {}; }
    virtual std::vector<Bar> bars() const = 0;

    // Black while the diagram is not active; on a column of the active track
    // green once scored, red while the score is awaited.
    QColor lineColour(const Column &column) const;

private:
    void changed();
    std::optional<Bar> barOf(int track) const;

    std::unique_ptr<DiagramProperties> m_properties;
    std::array<std::unique_ptr<AdaptiveTestData>, 6> m_tracks;
    QRect m_client;
    bool m_active = false;
    bool m_scored = false;
    bool m_needsInit = false;
    uint8_t m_activeTrack = 0;
    int32_t m_noiseLevel = 0;
    int32_t m_progressStart = 0;
    int32_t m_progressTarget = 0;
    int32_t m_recordLimit = 0;
    std::function<void()> m_changed;
};

// Speech in quiet: slot 0, levels 0 to 110 dB.
class LyrAdaptiveMonauralDiagram : public AdaptiveDiagram
{
public:
    LyrAdaptiveMonauralDiagram();

protected:
    std::vector<Column> columns() const override;
    std::array<int, 3> lines() const override { return {5, 105, 5}; }
    std::array<int, 3> labels() const override { return {10, 100, 10}; }
    std::vector<std::pair<QString, std::pair<int, int>>> titles() const override;
    std::pair<QString, std::pair<int, int>> caption() const override;
    QString axisTitle() const override;
    std::vector<Bar> bars() const override;
};

// Speech against noise from three directions: slots 1 (0°), 2 (-90°) and
// 3 (+90°), signal-to-noise ratios -13 to 7 dB.
class LyrAdaptiveILDDiagram : public AdaptiveDiagram
{
public:
    LyrAdaptiveILDDiagram();

protected:
    std::vector<Column> columns() const override;
    std::array<int, 3> lines() const override { return {-13, 7, 1}; }
    std::array<int, 3> labels() const override { return {-12, 6, 2}; }
    std::vector<std::pair<QString, std::pair<int, int>>> titles() const override;
    std::pair<QString, std::pair<int, int>> caption() const override;
    QString axisTitle() const override;
    std::vector<Band> bands() const override;
    std::vector<Bar> bars() const override;
};

// Both ears against noise from either side: slots 4 (-90°) and 5 (+90°);
// slots 2 and 3 hold copies of the interaural tracks and are not drawn.
class LyrAdaptiveBILDDiagram : public AdaptiveDiagram
{
public:
    LyrAdaptiveBILDDiagram();

protected:
    std::vector<Column> columns() const override;
    std::array<int, 3> lines() const override { return {-13, 7, 1}; }
    std::array<int, 3> labels() const override { return {-12, 6, 2}; }
    std::vector<std::pair<QString, std::pair<int, int>>> titles() const override;
    std::pair<QString, std::pair<int, int>> caption() const override;
    QString axisTitle() const override;
    std::vector<Band> bands() const override;
    std::vector<Bar> bars() const override;
};

} // namespace lyr
