#pragma once

#include "platform/LyrError.h"
#include "print/ExamPrinter.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace lyr {

class ExamPrinter;
class SettingsStore;

// Stored print setup data that no writer produced: it ends early, or names a
// print type that has no printer.
LYR_DECLARE_ERROR(EPrintSetupDamaged, LyrError);

/// Which exam printers fill which half pages: entry 2k is the upper and entry
/// 2k + 1 the lower half of page k + 1. The setup owns its printers; an empty
/// half page is a printer of print type 0.
///
/// Stream form (little-endian): the entry count as a signed 32-bit number,
/// then per entry its print type byte followed by one byte per option of that
/// print type (1 shown, 0 not shown).
class PrintSetup
{
public:
    PrintSetup();
    ~PrintSetup();
    PrintSetup(const PrintSetup &) = delete;
    PrintSetup &operator=(const PrintSetup &) = delete;

    int count() const { return int(m_printers.size()); }
    // Entry i; null when i is not below count(). The setup keeps it.
    ExamPrinter *printer(int i) const;
    // Replaces entry i (destroying the old printer), or appends the printer
    // when i is not below count(). A null printer changes nothing.
    void setPrinter(int i, std::unique_ptr<ExamPrinter> printer);
    void append(std::unique_ptr<ExamPrinter> printer);
    void clear();
    // For each even index with entries at i and i + 1 that both have print
    // type 0: both go; the list is closed up afterwards.
    void pack();
    // Appends empty printers until the setup holds at least n entries.
    void padTo(int n);

    QByteArray toStream() const;
    // Replaces the entries by those of the stream. A stream that ends early
    // or names an unknown print type raises EPrintSetupDamaged and leaves the
    // setup empty; a count of 0 or less gives an empty setup. Option bytes
    // other than 0 read as shown.
    void readStream(const QByteArray &stream);
    // A deep copy into target (which is cleared first).
    void copyTo(PrintSetup &target) const;

private:
    std::vector<std::unique_ptr<ExamPrinter>> m_printers;
};

namespace printSetupStore {

// The registry value "PrintSetup" under the root key: the stream followed by
// its 16-bit check value, low byte first.
QByteArray toBlob(const PrintSetup &setup);
// Reads a blob into setup. A value that is too short (fewer than the 4 count
// bytes and the check value), whose check value does not match, or whose
// stream is damaged leaves setup empty and answers false; a warning names
// why. Never throws.
bool fromBlob(const QByteArray &blob, PrintSetup &setup);

// Loads the stored setup from the store (any failure: an empty setup with a
// logged warning; a value that is not binary counts as damaged).
void load(SettingsStore &store, PrintSetup &setup);
// Saves it; throws ERegistryException when the store cannot be written.
void save(SettingsStore &store, const PrintSetup &setup);

// The site block as the workstation stores it under "\\OwnerInfo" (Name1,
// Name2, Street, City, cut to 40, 30, 35 and 30 characters; a value of
// another type empties all four), for printing without the workstation.
PrintSite loadPrintSite(SettingsStore &store);

// The print options: bit 0 (a patient header on the lower half too) is set
// unless "\PrintOptions" holds "DisablePatientHeader" reading true.
int loadPrintOptions(SettingsStore &store);

} // namespace printSetupStore
} // namespace lyr
