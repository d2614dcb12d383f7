#include "common/portable/SettingsReader.h"

namespace {

// An integer key that must fit an unsigned byte; any other value counts as unreadable.
uint8_t ReadByte(const TIniText& ini, const wchar_t* key, uint8_t def)
{
    int32_t value = ini.ReadInteger(kSettingsSection, key, def);
    return value >= 0 && value <= 255 ? static_cast<uint8_t>(value) : def;
}

} // namespace

void ReadSettingsFromIni(const TIniText& ini, TSettings& s)
{
    const wchar_t* sec = kSettingsSection;
    s.forMVD = false;
    s.forGE = ini.ReadBool(sec, L"forGE", false);
    s.Person = 0;
    s.FilterType = ReadByte(ini, L"FilterType", 0);
    s.DefaultRegType = static_cast<Tregtype>(static_cast<uint32_t>(ini.ReadInteger(sec, L"DefaultRegType", 0)) & 0xFF);
    s.doformshow = ini.ReadBool(sec, L"doformshow", true);
    s.DebugPrint = ini.ReadBool(sec, L"DebugPrint", false);
    s.DebugMy = ini.ReadBool(sec, L"DebugMy", false);
    s.MinmVEnabled = ini.ReadBool(sec, L"MinmVEnabled", false);
    s.PoverkaView = ini.ReadBool(sec, L"PoverkaView", false);
    s.HviewDebug = ini.ReadBool(sec, L"HviewDebug", false);
    s.ECGAtRestWork = ini.ReadBool(sec, L"ECGAtRestWork", false);
    s.OnlyDecode = ini.ReadBool(sec, L"onlydecode", false);
    s.SaveSwap = ini.ReadBool(sec, L"saveswap", false);
    s.ChannelGain = ini.ReadFloat(sec, L"Channel1Gain", 1.0);
    s.ChannelGain12 = ini.ReadFloat(sec, L"Channel2Gain", 1.0);
    s.GroupProcess = ini.ReadBool(sec, L"GroupProcess", false);
    s.EnabledScrining = ini.ReadBool(sec, L"EnabledScrining", false);
    s.HardwareType = ini.ReadInteger(sec, L"HardwareType", 1);
    s.LanguageSetting = ini.ReadString(sec, L"LanguageSetting", L"");
    s.New_Reg = ReadByte(ini, L"new_reg", 0);
    s.NurseMode = ini.ReadBool(sec, L"NurseMode", true);
    s.DoctorMode = ini.ReadBool(sec, L"DoctorMode", true);
    s.EMIASTESTINGMODE = ini.ReadBool(sec, L"EMIASTESTINGMODE", false);
    s.EMIASEMULATINGMODE = ini.ReadBool(sec, L"EMIASEMULATINGMODE", false);
    s.RegEmulating = ini.ReadBool(sec, L"RegEmulating", false);
    s.AriadnaSearchTesting = ini.ReadBool(sec, L"AriadnaSearchTesting", false);
    s.UserIsMS = ini.ReadBool(sec, L"UserIsMS", false);
    s.PraktikaSearchTesting = ini.ReadBool(sec, L"PraktikaSearchTesting", false);
    s.PraktikaTesting = ini.ReadBool(sec, L"PraktikaTesting", false);
}
