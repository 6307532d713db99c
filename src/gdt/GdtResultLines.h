#pragma once

#include "GdtRecord.h"

#include <QByteArray>
#include <QList>

namespace lyr {
struct FixedBekesyRecord;
}

namespace lyr::gdt {

// The field of the right ear's second bone-conduction threshold kind (list 3,
// marker type 5). The left ear's counterpart is 9504; 9500 to 9526 are all
// taken by other results of the audiogram record, so the right ear gets the
// first identifier after them.
constexpr int kFieldRightBoneType5 = 9527;

// Result lines of an audiogram result block (7980 bytes, the stored form of
// exam type 1), in field order, without the exam header and the closing 8799.
GDTLines audiogramResultLines(const QByteArray &block);

// Result lines of a Fowler block (1224 bytes). A count beyond the five
// diagram entries of the block is read as five.
GDTLines fowlerResultLines(const QByteArray &block);

// Result lines of a speech block (33716 bytes) of exam type 6 to 9.
GDTLines speechResultLines(int examType, const QByteArray &block);

// Result lines of a fixed-frequency Bekesy record: for every diagram in use
// and each of its traces with points, 9635 (frequency, points, pieces), the
// pieces of the points text and 9636.
GDTLines fixedBekesyResultLines(const FixedBekesyRecord &record);

// SISI score: valid answers in percent of the presented increments, rounded to
// the nearest integer with ties to even, computed exactly (23 of 40 is 57.5,
// which gives 58). presented must be above 0.
int sisiPercent(int validAnswers, int presentedIncrements);

// Cuts the points text of a Bekesy trace ("/t;l/t;l...") into pieces of at
// most 240 characters: while the rest is longer than 239 characters it is cut
// at the last "/" at index 240 or before, and that "/" is dropped. The first
// piece keeps its leading "/".
QList<QByteArray> cutIntoPieces(const QByteArray &pointsText);

} // namespace lyr::gdt
