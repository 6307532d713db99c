#pragma once

#include "GdtRecord.h"

#include <memory>

namespace lyr {

class Patient;

// A new patient (ID -1) filled from a GDT patient record (type 6302): last and
// first name, date of birth, sex, street, ZIP code and city, insurance number
// and the number in the practice software. Lines of other fields are ignored.
// Texts are decoded in the character set the record names in 9206 (7-bit
// German, code page 437, or Windows-1252, which is also taken without 9206).
// Lines that are not a record 6302 give an empty patient; an empty file too.
//
// Throws EGDTConversionException:
//   "Incorrect Length: <line>"  a line shorter than 7 characters, or whose first
//                               three characters are not the digits of its
//                               length + 2 (its length in the file without CR LF)
//   "Invalid Tag: <id>, <content>"  an identifier that is not four digits
//   "Invalid Date: <id>, <content>" a date of birth that is not a valid "ddmmyyyy"
//   a German message for a control character in a field taken over, and for
//   a sex code (3110) other than 1 and 2
// Lines and fields are quoted with at most their first 80 characters.
std::unique_ptr<Patient> GDTToPatient(const GDTLines &lines);

} // namespace lyr
