// lyr-admin record dump: an exam's header and its decoded results as JSON.
#include "AdminCommand.h"
#include "DbAccess.h"
#include "platform/OleDate.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "records/ExamStatements.h"
#include "records/StatementAdapter.h"

#include <QJsonArray>
#include <QJsonObject>

namespace lyr::admin {
namespace {

// Formats the date from oledate::toDateTime with milliseconds and no zone suffix, so Creation and
// Modification always print in one fixed, sortable layout.
QString isoDateTime(double days)
{
    return oledate::toDateTime(days).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Copies the four stored fields of one marker into JSON. audiogramJson adds List and Slot itself,
// and reuses this for the single tinnitus entry of each ear.
QJsonObject markerJson(const audiogram::MarkerEntry &e)
{
    return {{QStringLiteral("Frequency"), e.frequency},
            {QStringLiteral("Level"), e.level},
            {QStringLiteral("Type"), e.type},
            {QStringLiteral("Flags"), e.flags}};
}

// Called twice for each SISI frequency, once for the OneDb half and once for the XDb half of a
// SisiEntry, so both halves print with the same keys.
QJsonObject sisiJson(const audiogram::SisiResult &r)
{
    return {{QStringLiteral("BaseLevel"), r.baseLevel},
            {QStringLiteral("IncrementSetting"), r.incrementSetting},
            {QStringLiteral("Answers"), r.answers},
            {QStringLiteral("ValidAnswers"), r.validAnswers},
            {QStringLiteral("Presented"), r.presented}};
}

// Decodes the raw audiogram block. For each of the two channels it reads every marker at the
// offset that audiogram::entryOffset gives for that list and slot, then the tinnitus entry and the
// SISI frequencies. The Weber/Rinne part is read once per block, after both ears.
QJsonObject audiogramJson(const QByteArray &block)
{
    QJsonArray ears;
    for (int ch = 0; ch < 2; ++ch) {
        QJsonArray markers;
        for (int list = 0; list < audiogram::kListCount; ++list) {
            for (int slot = 0; slot < audiogram::kSlotCount; ++slot) {
                const audiogram::MarkerEntry e =
                    audiogram::readEntry(block, audiogram::entryOffset(ch, list, slot));
                // A marker type of 0 marks an empty slot. Skipping it keeps only stored markers,
                // while List and Slot keep their place: a marker in list 2, slot 5 still prints
                // List 2, Slot 5.
                if (e.type == 0)
                    continue;
                QJsonObject m = markerJson(e);
                m.insert(QStringLiteral("List"), list);
                m.insert(QStringLiteral("Slot"), slot);
                markers.append(m);
            }
        }
        // The tinnitus entry is read even when empty; a type of 0 becomes JSON null in the ear
        // object below.
        const audiogram::MarkerEntry t = audiogram::readEntry(block, audiogram::tinnitusOffset(ch));
        QJsonArray sisi;
        for (int i = 0; i < audiogram::kSisiFrequencyCount; ++i) {
            const audiogram::SisiEntry s = audiogram::readSisiEntry(block, ch, i);
            // A frequency is left out only when neither SISI half was presented and the Lüscher
            // increment is 0. A frequency with a Lüscher base level but a zero increment is
            // dropped as well.
            if (s.oneDb.presented == 0 && s.xDb.presented == 0 && s.luescherIncrement == 0)
                continue;
            sisi.append(
                QJsonObject{{QStringLiteral("Frequency"), audiogram::kSisiFrequencies[size_t(i)]},
                            {QStringLiteral("OneDb"), sisiJson(s.oneDb)},
                            {QStringLiteral("XDb"), sisiJson(s.xDb)},
                            {QStringLiteral("LuescherBaseLevel"), s.luescherBaseLevel},
                            {QStringLiteral("LuescherIncrement"), s.luescherIncrement}});
        }
        // Channel is the byte stored for this ear in the block, not the loop index ch.
        ears.append(QJsonObject{
            {QStringLiteral("Channel"), audiogram::earChannelByte(block, ch)},
            {QStringLiteral("Markers"), markers},
            {QStringLiteral("Tinnitus"), t.type != 0 ? QJsonValue(markerJson(t)) : QJsonValue()},
            {QStringLiteral("Sisi"), sisi}});
    }
    // Weber and Rinne belong to the whole exam, not to one ear. Rinne always prints as a
    // two-element array, one value per entry of w.rinne.
    const audiogram::WeberRinne w = audiogram::readWeberRinne(block);
    QJsonArray texts;
    for (const QString &s : w.texts)
        texts.append(s);
    return {{QStringLiteral("Ears"), ears},
            {QStringLiteral("WeberRinne"),
             QJsonObject{{QStringLiteral("Weber"), w.weber},
                         {QStringLiteral("Rinne"), QJsonArray{w.rinne[0], w.rinne[1]}},
                         {QStringLiteral("Texts"), texts}}}};
}

// Each diagram holds kPairCount pairs of two points each, so the output is an array of pairs and
// each pair is an array of two points.
QJsonObject fowlerJson(const QByteArray &block)
{
    QJsonArray diagrams;
    // The loop runs over fowler::count(block). The Count key below is printed separately, as the
    // raw 32-bit value at offset 0 of the block.
    const int count = fowler::count(block);
    for (int d = 0; d < count; ++d) {
        QJsonArray pairs;
        for (int pair = 0; pair < fowler::kPairCount; ++pair) {
            QJsonArray sides;
            for (int side = 0; side < 2; ++side) {
                // A point is read by diagram, pair and side. Present is printed as a boolean: true
                // for any nonzero stored value.
                const fowler::Point p = fowler::readPoint(block, d, pair, side);
                sides.append(QJsonObject{{QStringLiteral("Frequency"), p.frequency},
                                         {QStringLiteral("Level"), p.level},
                                         {QStringLiteral("Present"), p.present != 0}});
            }
            pairs.append(sides);
        }
        // List is the single byte at the diagram's own offset in the block.
        diagrams.append(
            QJsonObject{{QStringLiteral("List"), readByte(block, fowler::diagramOffset(d))},
                        {QStringLiteral("Pairs"), pairs}});
    }
    return {{QStringLiteral("Count"), readInt32(block, 0)}, {QStringLiteral("Diagrams"), diagrams}};
}

// The Bekesy record is already decoded into structs. Only the first r.Count diagrams are printed.
// Each marker row becomes an array of [time, level] pairs.
QJsonObject bekesyJson(const FixedBekesyRecord &r)
{
    QJsonArray diagrams;
    for (int d = 0; d < r.Count; ++d) {
        QJsonArray rows;
        for (const FixedBekesyMarkerRow &row : r.Diagrams[size_t(d)].Rows) {
            QJsonArray points;
            for (const FixedBekesyPoint &p : row)
                points.append(QJsonArray{p.time, p.level});
            rows.append(points);
        }
        diagrams.append(QJsonObject{{QStringLiteral("Frequency"), r.Diagrams[size_t(d)].Frequency},
                                    {QStringLiteral("Rows"), rows}});
    }
    return {{QStringLiteral("Count"), r.Count}, {QStringLiteral("Diagrams"), diagrams}};
}

// Walks both ears and every group, slot and record position at offsets from speech::recordOffset.
// Records of type 0 are empty and skipped, and a printed record keeps its Group, Slot and Index.
QJsonObject speechJson(const QByteArray &block)
{
    QJsonArray ears;
    for (int ch = 0; ch < 2; ++ch) {
        QJsonArray results;
        for (int g = 0; g < speech::kGroupCount; ++g) {
            for (int s = 0; s < speech::kSlotCount; ++s) {
                for (int i = 0; i < speech::kRecordsPerSlot; ++i) {
                    const speech::ResultRecord r =
                        speech::readRecord(block, speech::recordOffset(ch, g, s, i));
                    if (r.type == 0)
                        continue;
                    QJsonArray correct;
                    QJsonArray wrong;
                    // Items share one bit field from both ends: item k is correct when bit k+1 is
                    // set and wrong when bit 255-k is set. For k = 0 these are byte 0 bit 1 and
                    // byte 31 bit 7. For k = 10 they are byte 1 bit 3 and byte 30 bit 5. One bit
                    // can therefore count as correct for item k and as wrong for item 254-k.
                    for (int k = 0; k < 255; ++k) {
                        const int c = k + 1;
                        const int w = 255 - k;
                        if (c < 256 && (r.items[size_t(c / 8)] >> (c % 8)) & 1)
                            correct.append(k);
                        if (w > 0 && (r.items[size_t(w / 8)] >> (w % 8)) & 1)
                            wrong.append(k);
                    }
                    results.append(QJsonObject{{QStringLiteral("Group"), g},
                                               {QStringLiteral("Slot"), s},
                                               {QStringLiteral("Index"), i},
                                               {QStringLiteral("Score"), r.score},
                                               {QStringLiteral("SignalLevel"), r.signalLevel},
                                               {QStringLiteral("MaskingLevel"), r.maskingLevel},
                                               {QStringLiteral("Type"), r.type},
                                               {QStringLiteral("ListNumber"), r.listNumber},
                                               {QStringLiteral("Correct"), correct},
                                               {QStringLiteral("Wrong"), wrong}});
                }
            }
        }
        // Channel and DiscomfortLevel are stored per ear. CDNumber is stored once for the whole
        // block.
        ears.append(
            QJsonObject{{QStringLiteral("Channel"), readByte(block, speech::earOffset(ch))},
                        {QStringLiteral("DiscomfortLevel"), speech::discomfortLevel(block, ch)},
                        {QStringLiteral("Results"), results}});
    }
    return {{QStringLiteral("CDNumber"), speech::cdNumber(block)}, {QStringLiteral("Ears"), ears}};
}

// Copies each of the kAdaptiveTrackCount tracks field by field, with the level sequence in stored
// order.
QJsonObject adaptiveJson(const AdaptiveExam &exam)
{
    QJsonArray tracks;
    for (int i = 0; i < kAdaptiveTrackCount; ++i) {
        const AdaptiveTestData &t = exam.track(i);
        QJsonArray levels;
        for (int32_t l : t.Levels)
            levels.append(l);
        tracks.append(QJsonObject{{QStringLiteral("Levels"), levels},
                                  {QStringLiteral("Threshold"), t.Threshold},
                                  {QStringLiteral("NoiseLevel"), t.NoiseLevel},
                                  {QStringLiteral("Finished"), t.Finished},
                                  {QStringLiteral("ProgressStart"), t.ProgressStart},
                                  {QStringLiteral("RecordLimit"), t.RecordLimit},
                                  {QStringLiteral("ProgressTarget"), t.ProgressTarget},
                                  {QStringLiteral("Progress"), t.Progress}});
    }
    return {{QStringLiteral("Tracks"), tracks}};
}

// Picks the decoder by the exam's dynamic type, testing the classes in the order shown and using
// the first match. For any other exam class it returns an empty object, so Data prints as {}.
QJsonObject resultJson(Exam &exam)
{
    if (auto *a = dynamic_cast<AudiogramExam *>(&exam))
        return audiogramJson(a->getData());
    if (auto *f = dynamic_cast<FowlerExam *>(&exam))
        return fowlerJson(f->getData());
    if (auto *b = dynamic_cast<FixedBekesyExam *>(&exam))
        return bekesyJson(b->getData());
    if (auto *s = dynamic_cast<SpeechExam *>(&exam))
        return speechJson(s->getData());
    if (auto *ad = dynamic_cast<AdaptiveExam *>(&exam))
        return adaptiveJson(*ad);
    return {};
}

int runRecord(Arguments &args)
{
    // db and exam are declared as options taking values before positional() and unknownOptions()
    // look at the arguments.
    args.declareValueOption(QStringLiteral("db"));
    args.declareValueOption(QStringLiteral("exam"));
    const QStringList pos = args.positional();
    // value(0) gives an empty string when no positional argument exists, so a missing subcommand
    // reports the same usage error as a wrong one.
    if (pos.value(0) != QLatin1String("dump"))
        return usageError(QStringLiteral("record needs the subcommand dump"));
    // json is accepted here as a known option next to db and exam. Only the first unknown option
    // is named in the error.
    const QStringList unknown =
        args.unknownOptions({QStringLiteral("db"), QStringLiteral("exam"), QStringLiteral("json")});
    if (!unknown.isEmpty())
        return usageError(QStringLiteral("unknown option --%1").arg(unknown.first()));
    bool ok = false;
    // A missing --exam becomes an empty string, whose toInt fails. "--exam abc" fails the same
    // way, while "--exam 0" parses and goes on to the lookup.
    const int examId = args.option(QStringLiteral("exam")).value_or(QString()).toInt(&ok);
    if (!ok)
        return usageError(QStringLiteral("record dump needs --exam N"));
    int exitCode = ExitOk;
    // configFrom reports its own failure through exitCode, which is then returned unchanged.
    const std::optional<DatabaseConfig> config = configFrom(args, exitCode);
    if (!config)
        return exitCode;
    std::unique_ptr<Database> db = openExisting(*config);

    // The type decides the class; read it with the header.
    QSqlQuery &q = db->run(
        QStringLiteral("SELECT \"EXAM TYPE\" FROM \"Exam\" WHERE \"EXAM ID\" = ?"), {examId});
    // No row means the ID is not stored. The query is finished before the throw, as on the success
    // path, so no open result is left on the database.
    if (!q.next()) {
        q.finish();
        throw ERecordNotFound(
            QStringLiteral("Die Untersuchung %1 ist nicht (mehr) gespeichert.").arg(examId));
    }
    const int type = q.value(0).toInt();
    q.finish();
    std::unique_ptr<Exam> exam;
    // Rethrows with the exam ID and stored type appended, so the message says which record has the
    // type that createExam rejected.
    try {
        exam = createExam(type, &db->registry());
    } catch (const EUnsupportedExamType &e) {
        throw EUnsupportedExamType(
            QStringLiteral("%1 (Untersuchung %2, Typ %3)").arg(e.message()).arg(examId).arg(type));
    }
    // load() is called only after ID is set to the requested exam.
    exam->ID = examId;
    exam->load();
    // The statement adapter is looked up by the stored type. No adapter for that type raises
    // EExamNotStorable before any results are read.
    ExamStatementAdapter *adapter = db->examAdapter(type);
    if (!adapter)
        throw EExamNotStorable(notStorableText(type));
    adapter->loadRecord(*exam); // names the exam when the record is damaged

    // Header fields come from the loaded exam, except ExamType, which is the value read from the
    // Exam table. Data is the decoded result or {}.
    printJson(QJsonObject{{QStringLiteral("ID"), exam->ID},
                          {QStringLiteral("PatientID"), exam->PatientID},
                          {QStringLiteral("ExamType"), type},
                          {QStringLiteral("ExamTypeName"), examTypeName(type)},
                          {QStringLiteral("Creation"), isoDateTime(exam->Creation)},
                          {QStringLiteral("Modification"), isoDateTime(exam->Modification)},
                          {QStringLiteral("Examiner"), exam->Examiner},
                          {QStringLiteral("Data"), resultJson(*exam)}});
    return ExitOk;
}

// Registers "record" with exactly one positional argument; runRecord then requires that argument
// to be dump.
const AdminCommandRegistration registration({
    .words = {QStringLiteral("record")},
    .arguments = QStringLiteral("dump"),
    .description = QStringLiteral("dump: Kopf und entschlüsselte Ergebnisse einer Untersuchung."),
    .options = {dbOption(),
                {QStringLiteral("exam"), QStringLiteral("N"),
                 QStringLiteral("Die Nummer der Untersuchung.")},
                jsonOption()},
    .minArguments = 1,
    .maxArguments = 1,
    .run = runRecord,
});

} // namespace
} // namespace lyr::admin
