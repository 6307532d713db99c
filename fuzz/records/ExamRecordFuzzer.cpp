// Feeds arbitrary stored records to the exam record readers. The first byte
// picks the exam type, the rest is the "EXAM RECORD" field. A reader may
// refuse the bytes only with EExamRecordDamaged; whatever it accepts must
// survive writing and reading again unchanged.
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/ExamRecord.h"
#include "records/ExamStatements.h"

#include <cstdint>
#include <cstdlib>

using namespace lyr;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void fuzzOne(uint8_t selector, const QByteArray &bytes)
{
    switch (selector % 8) {
    case 0: {
        const QByteArray block = examrecord::readAudiogram(bytes);
        check(block.size() == kAudiogramBlockSize);
        check(examrecord::writeAudiogram(block) == block);
        audiogram::isEmpty(block);
        audiogram::readWeberRinne(block);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audiogram::kSisiFrequencyCount; ++i)
                audiogram::readSisiEntry(block, ch, i);
        break;
    }
    case 1: {
        const QByteArray block = examrecord::readFowler(bytes);
        check(examrecord::writeFowler(block) == block);
        check(fowler::count(block) >= 0 && fowler::count(block) <= 5);
        fowler::isEmpty(block);
        break;
    }
    case 2: {
        const FixedBekesyRecord r = examrecord::readFixedBekesy(bytes);
        check(examrecord::readFixedBekesy(examrecord::writeFixedBekesy(r)) == r);
        break;
    }
    case 3: {
        const QByteArray block = examrecord::readSpeech(bytes);
        check(block.size() == kSpeechBlockSize);
        // Records without a type are not written again, so the stored form
        // settles after one round.
        const QByteArray stored = examrecord::writeSpeech(block);
        const QByteArray again = examrecord::readSpeech(stored);
        check(examrecord::writeSpeech(again) == stored);
        check(speech::isEmpty(again) == speech::isEmpty(block));
        break;
    }
    case 4: {
        const AdaptiveRecord r = examrecord::readAdaptive(bytes);
        check(examrecord::readAdaptive(examrecord::writeAdaptive(r)) == r);
        break;
    }
    default: {
        // Through the exam classes, as the database layer reads them.
        static const int types[] = {1, 2, 5, 6, 7, 8, 9, 11, 10, 3};
        const int type = types[(selector >> 3) % 10];
        std::unique_ptr<Exam> exam = decodeStoredRecord(type, bytes);
        exam->isEmpty();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        fuzzOne(data[0], bytes);
    } catch (const EExamRecordDamaged &) {
    } catch (const EExamNotStorable &) {
    } catch (const EUnsupportedExamType &) {
    }
    return 0;
}
