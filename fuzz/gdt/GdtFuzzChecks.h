#pragma once

// Properties that every GDT import and export must keep, whatever the bytes:
// the fuzz targets abort on a violation, the test suite runs the seed corpus
// through the same checks. Each check returns a description of the first
// violation, empty when all holds.

#include "gdt/GdtErrors.h"
#include "gdt/GdtExport.h"
#include "gdt/GdtFile.h"
#include "gdt/GdtImport.h"
#include "records/DatabaseErrors.h"
#include "records/Exam.h"
#include "records/Patient.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <algorithm>

namespace lyr::fuzz {

// Every line "%.3d%s" with its true length in bytes, at most 999 with CR LF,
// four identifier digits, no line break inside; the record frame first with
// the total length in the 8100 line.
inline QString checkRecordFormat(const GDTLines &lines, int recordType)
{
    if (lines.size() < 2)
        return QStringLiteral("record without frame");
    if (lines.at(0) != "0138000" + QByteArray::number(recordType))
        return QStringLiteral("first line %1").arg(QString::fromLatin1(lines.at(0)));
    const QByteArray text = gdt::GDTText(lines);
    if (lines.at(1) != "0148100" + QByteArray::number(text.size()).rightJustified(5, '0'))
        return QStringLiteral("length line %1 for %2 bytes")
            .arg(QString::fromLatin1(lines.at(1)))
            .arg(text.size());
    for (const QByteArray &l : lines) {
        if (l.size() < 7 || l.size() + 2 > 999)
            return QStringLiteral("line of %1 bytes").arg(l.size());
        if (l.left(3) != QByteArray::number(l.size() + 2).rightJustified(3, '0'))
            return QStringLiteral("wrong length digits in %1").arg(QString::fromLatin1(l.left(40)));
        if (!std::all_of(l.begin(), l.begin() + 7, [](char c) { return c >= '0' && c <= '9'; }))
            return QStringLiteral("identifier of %1").arg(QString::fromLatin1(l.left(40)));
        if (l.contains('\r') || l.contains('\n'))
            return QStringLiteral("line break inside %1").arg(QString::fromLatin1(l.left(40)));
    }
    return {};
}

// Reads the bytes as a GDT file. When that succeeds, the patient must come
// back unchanged through export and import (texts cut to their stored sizes,
// an empty external number written as "0").
inline QString checkImport(const QByteArray &bytes)
{
    std::unique_ptr<Patient> p;
    try {
        p = GDTToPatient(gdt::splitLines(bytes));
    } catch (const EGDTConversionException &) {
        return {};
    }
    if (p->ID != -1)
        return QStringLiteral("imported patient has ID %1").arg(p->ID);
    const GDTLines lines = PatientToGDT(*p);
    if (QString f = checkRecordFormat(lines, 6302); !f.isEmpty())
        return f;
    std::unique_ptr<Patient> q;
    try {
        q = GDTToPatient(lines);
    } catch (const EGDTConversionException &e) {
        return QStringLiteral("own record rejected: ") + e.message();
    }
    const auto same = [](const QString &back, const QString &original, int size) {
        return back == original.left(size);
    };
    if (!same(q->LastName, p->LastName, 30) || !same(q->FirstName, p->FirstName, 20) ||
        !same(q->Street, p->Street, 30) || !same(q->ZipCode, p->ZipCode, 5) ||
        !same(q->City, p->City, 24) || !same(q->AdditionalID, p->AdditionalID, 20) ||
        q->ExternalID != (p->ExternalID.isEmpty() ? QStringLiteral("0") : p->ExternalID.left(20)) ||
        q->SexMale != p->SexMale || q->HasDateOfBirth != p->HasDateOfBirth ||
        (p->HasDateOfBirth && q->DateOfBirth != p->DateOfBirth))
        return QStringLiteral("patient changed on the way back: %1, %2 / %3, %4 / %5 %6")
            .arg(p->LastName, q->LastName, p->ZipCode, q->ZipCode, p->City, q->City);
    return {};
}

// Builds an exam of the kind named by the first byte from the remaining bytes
// (a result block padded with zeros, or a stored Bekesy record) and a patient
// whose texts come from the end of the input, and exports it.
inline QString checkExport(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    const uint8_t kind = uint8_t(bytes.at(0)) % 4;
    QByteArray data = bytes.mid(1);

    Patient patient;
    patient.ID = 1;
    const qsizetype tail = std::min<qsizetype>(data.size(), 96);
    const QString texts = QString::fromUtf8(data.right(tail));
    patient.LastName = texts;
    patient.FirstName = texts.mid(3);
    patient.City = texts.mid(7);
    patient.Street = texts.mid(11);
    patient.HasDateOfBirth = tail > 8;
    patient.DateOfBirth =
        tail > 8 ? qFromLittleEndian<int32_t>(data.right(tail).constData()) % 4000000 : 0;

    std::unique_ptr<Exam> exam;
    try {
        switch (kind) {
        case 0: {
            auto e = std::make_unique<AudiogramExam>();
            e->setData(data.leftJustified(kAudiogramBlockSize, '\0', true));
            exam = std::move(e);
            break;
        }
        case 1: {
            auto e = std::make_unique<FowlerExam>();
            e->setData(data.leftJustified(kFowlerBlockSize, '\0', true));
            exam = std::move(e);
            break;
        }
        case 2: {
            std::unique_ptr<SpeechExam> e;
            switch (data.isEmpty() ? 0 : uint8_t(data.at(0)) % 4) {
            case 0:
                e = std::make_unique<FreiburgExam>();
                break;
            case 1:
                e = std::make_unique<MarburgExam>();
                break;
            case 2:
                e = std::make_unique<MainzExam>();
                break;
            default:
                e = std::make_unique<GoettingenExam>();
                break;
            }
            e->setData(data.leftJustified(kSpeechBlockSize, '\0', true));
            exam = std::move(e);
            break;
        }
        default: {
            auto e = std::make_unique<FixedBekesyExam>();
            e->setData(examrecord::readFixedBekesy(data));
            exam = std::move(e);
            break;
        }
        }
    } catch (const EExamRecordDamaged &) {
        return {}; // the stored record reader refuses it; nothing to export
    }
    exam->Creation = patient.DateOfBirth + 0.5;
    exam->Examiner = texts.mid(5);

    std::optional<GDTLines> lines;
    try {
        lines = ExamToGDT(*exam, patient);
    } catch (const EGDTRecordTooLong &) {
        return {};
    }
    if (!lines)
        return QStringLiteral("exam kind %1 not exported").arg(kind);
    if (QString f = checkRecordFormat(*lines, 6310); !f.isEmpty())
        return f;
    if (lines->last() != "0098799")
        return QStringLiteral("record does not end with 8799");
    try {
        // A result record is no patient record: it reads as an empty patient.
        if (!GDTToPatient(*lines)->LastName.isEmpty())
            return QStringLiteral("result record read as a patient");
    } catch (const EGDTConversionException &e) {
        return QStringLiteral("own record rejected: ") + e.message();
    }
    return {};
}

} // namespace lyr::fuzz
