/*
 * Fills the settings record from the options section of an INI text. The Boolean keys sit in three
 * tables of member pointers that ReadFlags walks in order, and the byte, float, integer and string
 * keys are read directly between those runs, so the keys are always read in one fixed order.
 * forMVD and Person are reset to constants instead of being read.
 */
#include "common/portable/SettingsReader.h"

#include <span>

namespace {

// An integer key that must fit an unsigned byte; any other value counts as unreadable.
uint8_t ReadByte(const TIniText& ini, const wchar_t* key, uint8_t def)
{
    int32_t value = ini.ReadInteger(kSettingsSection, key, def);
    // The range test runs on the full 32-bit value before the narrowing cast: 300 and -1 both give
    // def, while 255 gives 255.
    return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : def;
}

// A Boolean key: its name, the field it fills and its default.
struct TFlagKey {
    const wchar_t* Key;
    // A pointer to a Boolean member, applied as s.*Field, lets one loop fill any flag of the
    // record.
    bool TSettings::*Field;
    bool Default;
};

// The Boolean keys in the reader's order, in the three runs that the other keys separate.
constexpr TFlagKey kViewFlags[] = {
    {L"doformshow", &TSettings::doformshow, true},
    {L"DebugPrint", &TSettings::DebugPrint, false},
    {L"DebugMy", &TSettings::DebugMy, false},
    {L"MinmVEnabled", &TSettings::MinmVEnabled, false},
    {L"PoverkaView", &TSettings::PoverkaView, false},
    {L"HviewDebug", &TSettings::HviewDebug, false},
    {L"ECGAtRestWork", &TSettings::ECGAtRestWork, false},
    {L"onlydecode", &TSettings::OnlyDecode, false},
    {L"saveswap", &TSettings::SaveSwap, false},
};

constexpr TFlagKey kProcessingFlags[] = {
    {L"GroupProcess", &TSettings::GroupProcess, false},
    {L"EnabledScrining", &TSettings::EnabledScrining, false},
};

constexpr TFlagKey kModeFlags[] = {
    {L"NurseMode", &TSettings::NurseMode, true},
    {L"DoctorMode", &TSettings::DoctorMode, true},
    {L"EMIASTESTINGMODE", &TSettings::EMIASTESTINGMODE, false},
    {L"EMIASEMULATINGMODE", &TSettings::EMIASEMULATINGMODE, false},
    {L"RegEmulating", &TSettings::RegEmulating, false},
    {L"AriadnaSearchTesting", &TSettings::AriadnaSearchTesting, false},
    {L"UserIsMS", &TSettings::UserIsMS, false},
    {L"PraktikaSearchTesting", &TSettings::PraktikaSearchTesting, false},
    {L"PraktikaTesting", &TSettings::PraktikaTesting, false},
};

void ReadFlags(const TIniText& ini, TSettings& s, std::span<const TFlagKey> keys)
{
    for (const TFlagKey& k : keys) s.*k.Field = ini.ReadBool(kSettingsSection, k.Key, k.Default);
}

} // namespace

void ReadSettingsFromIni(const TIniText& ini, TSettings& s)
{
    const wchar_t* sec = kSettingsSection;
    s.forMVD = false;
    s.forGE = ini.ReadBool(sec, L"forGE", false);
    s.Person = 0;
    s.FilterType = ReadByte(ini, L"FilterType", 0);
    // No default is substituted here, unlike ReadByte: only the low eight bits are kept, so 0x1FF
    // gives 0xFF and -1 (0xFFFFFFFF once unsigned) gives 0xFF too.
    s.DefaultRegType = static_cast<Tregtype>(static_cast<uint32_t>(ini.ReadInteger(sec, L"DefaultRegType", 0)) & 0xFF);
    ReadFlags(ini, s, kViewFlags);
    // The key numbers start at 1 and the field names do not: Channel1Gain fills ChannelGain and
    // Channel2Gain fills ChannelGain12.
    s.ChannelGain = ini.ReadFloat(sec, L"Channel1Gain", 1.0);
    s.ChannelGain12 = ini.ReadFloat(sec, L"Channel2Gain", 1.0);
    ReadFlags(ini, s, kProcessingFlags);
    s.HardwareType = ini.ReadInteger(sec, L"HardwareType", 1);
    s.LanguageSetting = ini.ReadString(sec, L"LanguageSetting", L"");
    s.New_Reg = ReadByte(ini, L"new_reg", 0);
    ReadFlags(ini, s, kModeFlags);
}
