/*
 * Stores the audiogram settings record as one DWORD value per field under a single registry key. A
 * table of Field entries, built once, gives each value a name, a getter and a setter made from a
 * member pointer. Reading and writing both walk this table in its order. Reading stops at the
 * first missing or non-DWORD value, so that value and all later ones keep what the record held
 * before. Radio-group indices are clamped into their item counts.
 */
#include "AudiogramSettings.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace lyr {

namespace {

// One stored value: its name, how it is read from the record and written
// into it. `limit` is the number of items of a radio group (0: any value).
struct Field
{
    const char *name;
    std::function<int(const AudiogramSettings &)> get;
    std::function<void(AudiogramSettings &, int)> set;
    int limit = 0;
};

// For bool members any nonzero stored value reads as true. Every member is read back as int, so a
// bool is written as 0 or 1.
template <typename T> Field field(const char *name, T AudiogramSettings::*member, int limit = 0)
{
    return {name, [member](const AudiogramSettings &s) { return int(s.*member); },
            [member](AudiogramSettings &s, int v) {
                if constexpr (std::is_same_v<T, bool>)
                    s.*member = v != 0;
                else
                    s.*member = T(v);
            },
            limit};
}

// The values in the order in which they are read and written.
const std::vector<Field> &fields()
{
    using S = AudiogramSettings;
    // A function-local static, so the table is built on the first call and shared by every later
    // read and write.
    static const std::vector<Field> all = {
        field("AutoTestFrequencies", &S::AutoTestFrequencies),
        field("MaxTestLevelIndex", &S::MaxTestLevelIndex, 3),
        field("SISIAcceptIntervalIndex", &S::SISIAcceptIntervalIndex, 3),
        field("VoiceOverDetection", &S::VoiceOverDetection),
        field("UnheardMaskingVisible", &S::UnheardMaskingVisible),
        field("UnheardMarkerVisible", &S::UnheardMarkerVisible),
        field("Use30dBStepDown", &S::Use30dBStepDown),
        field("FirstClickActivation", &S::FirstClickActivation),
        field("FirstClickDeactivation", &S::FirstClickDeactivation),
        field("MaxAutomaticLevel", &S::MaxAutomaticLevel),
        field("SwapSidesShortCut", &S::SwapSidesShortCut),
        field("VoiceOverShortCut", &S::VoiceOverShortCut),
        field("SignalModeShortCut", &S::SignalModeShortCut),
        field("NoMaskingShortCut", &S::NoMaskingShortCut),
        field("ManualMaskingShortCut", &S::ManualMaskingShortCut),
        field("DistancedMaskingShortCut", &S::DistancedMaskingShortCut),
        field("CalculatedMaskingShortCut", &S::CalculatedMaskingShortCut),
        field("PMToggleShortCut", &S::PMToggleShortCut),
        field("PMFrequencyIndex", &S::PMFrequencyIndex, 2),
        field("FMToggleShortCut", &S::FMToggleShortCut),
        field("FMDeviationIndex", &S::FMDeviationIndex, 2),
        field("FMFrequencyIndex", &S::FMFrequencyIndex, 3),
        field("SignalUpShortCut", &S::SignalUpShortCut),
        field("SignalDownShortCut", &S::SignalDownShortCut),
        field("SignalLeftShortCut", &S::SignalLeftShortCut),
        field("SignalRightShortCut", &S::SignalRightShortCut),
        field("SignalActivateShortCut", &S::SignalActivateShortCut),
        field("SignalInterruptShortCut", &S::SignalInterruptShortCut),
        field("SignalDeactivateShortCut", &S::SignalDeactivateShortCut),
        field("MaskingUpShortCut", &S::MaskingUpShortCut),
        field("MaskingDownShortCut", &S::MaskingDownShortCut),
        field("ActivePageIndex", &S::ActivePageIndex, 4),
        field("Left", &S::Left),
        field("Top", &S::Top),
    };
    return all;
}

} // namespace

std::array<uint16_t, 9> AudiogramSettings::controlKeys() const
{
    // The nine control keys follow the order of the key fields from SignalUp to MaskingDown.
    return {SignalUpShortCut,         SignalDownShortCut,     SignalLeftShortCut,
            SignalRightShortCut,      SignalActivateShortCut, SignalInterruptShortCut,
            SignalDeactivateShortCut, MaskingUpShortCut,      MaskingDownShortCut};
}

int AudiogramSettings::effectiveMaxAutomaticLevel() const
{
    // A stored limit outside kMinAutomaticLevel..kMaxAutomaticLevel is pulled to the nearer end.
    return std::clamp(int(MaxAutomaticLevel), kMinAutomaticLevel, kMaxAutomaticLevel);
}

int AudiogramSettings::sisiAcceptIntervalMs() const
{
    // Indices 0, 1 and 2 give 1000, 1500 and 2000 ms; an index out of range is clamped first, so 7
    // gives 2000.
    return 1000 + 500 * std::clamp(int(SISIAcceptIntervalIndex), 0, 2);
}

QString audiogramSettingsKey()
{
    return kRegistryRoot + QStringLiteral("\\AudiogramProperties");
}

void readAudiogramSettings(Registry &registry, AudiogramSettings &settings)
{
    // If the key cannot be opened, the record keeps every value it had.
    if (!registry.openKey(audiogramSettingsKey(), true))
        return;
    for (const Field &f : fields()) {
        const std::optional<RegistryValue> v = registry.value(QLatin1String(f.name));
        // break, not continue: a missing value also ends reading for every field after it in the
        // table.
        if (!v || v->type != RegistryType::Dword)
            break;
        // The DWORD is read as signed 32-bit, so stored values such as Left and Top can come back
        // negative.
        int value = int(int32_t(v->dword));
        // A damaged index would leave its radio group without a choice and
        // reach the audiometer as a code it does not have.
        if (f.limit > 0)
            value = std::clamp(value, 0, f.limit - 1);
        f.set(settings, value);
    }
    registry.closeKey();
}

void writeAudiogramSettings(Registry &registry, const AudiogramSettings &settings)
{
    registry.openKey(audiogramSettingsKey(), true);
    // Every field in the table is written between beginUpdate and commitUpdate.
    registry.beginUpdate();
    for (const Field &f : fields())
        registry.writeInteger(QLatin1String(f.name), f.get(settings));
    registry.commitUpdate();
    registry.closeKey();
}

} // namespace lyr
