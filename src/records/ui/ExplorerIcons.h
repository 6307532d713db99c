#pragma once

#include <QIcon>
#include <QPixmap>

namespace lyr::explorericons {

// The explorer's pictures, by their index in its picture list: the patients
// by sex, one per exam kind (the four speech tests share one) and the root of
// the tree. Each is drawn for 32 and for 16 pixels.
enum Index {
    MalePatient = 0,
    FemalePatient = 1,
    Audiogram = 2,
    Fowler = 3,
    Carhart = 4,
    SweepBekesy = 5,
    FixedBekesy = 6,
    Speech = 7,
    Dichotic = 8,
    UserDefined = 9,
    Adaptive = 10,
    Root = 11,
};
inline constexpr int kCount = 12;

// The picture of an exam type (0 to 12); unknown types show the picture of
// type 0.
int indexOfExamType(int examType);

// The picture at size x size pixels (drawn, not scaled).
QPixmap picture(int index, int size);
// Both sizes in one icon; views take the one of their icon size.
QIcon icon(int index);

} // namespace lyr::explorericons
