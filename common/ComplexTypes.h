#pragma once
// Types shared by the programs of the complex: the settings record, the start XML object and the
// enumerations of view kinds and recorder types. Plain data, no platform dependency.
#include <cstdint>
#include <string>

// View kinds of the ECG viewer (8-bit).
enum THViewType : uint8_t {
    hvtStandard, hvtFragment, hvtOnline, hvtTest, hvtSaveSkr, hvtSaveDin, hvtAD, hvtNone
};

// Recorder types (8-bit). A field of this type may hold any 8-bit value read from a file.
enum Tregtype : uint8_t {
    RegType_KTVECG, RegType_KTVECG_AD2005, RegType_ECGBP2008, RegType_KTVECG_ADMedicom,
    RegType_ADBP2005, RegType_Medicom_AD, RegType_Medicom_ECG, RegType_Medicom_ECGAD
};

// Common options of the complex, read from "Settings\holter.ini".
struct TSettings {
    THViewType HViewType = hvtStandard;
    bool DebugPrint = false;
    bool DebugMy = false;
    bool PoverkaView = false;
    bool HviewDebug = false;
    bool GroupProcess = false;
    bool doformshow = false;
    bool EnabledScrining = false;
    bool ECGAtRestWork = false;
    bool OnlyDecode = false;
    bool SaveSwap = false;
    bool MinmVEnabled = false;
    double ChannelGain = 0.0;
    double ChannelGain12 = 0.0;
    int32_t HardwareType = 0;
    uint8_t FilterType = 0;
    bool CorrectProbeli = false;
    bool forMVD = false;
    bool forGE = false;
    uint8_t Person = 0;
    std::wstring LanguageSetting;
    uint8_t New_Reg = 0;
    Tregtype DefaultRegType = RegType_KTVECG;
    bool NurseMode = false;
    bool DoctorMode = false;
    bool EMIASTESTINGMODE = false;
    bool EMIASEMULATINGMODE = false;
    bool RegEmulating = false;
    bool AriadnaSearchTesting = false;
    bool UserIsMS = false;
    bool PraktikaSearchTesting = false;
    bool PraktikaTesting = false;
};

// Patient and referral data of a start XML object.
struct TStartXmlObject {
    std::wstring filename;
    std::wstring Code;
    std::wstring Amcart;
    std::wstring FIO;
    std::wstring Birthday;
    std::wstring Birthday_YY;
    std::wstring Birthday_MM;
    std::wstring Birthday_DD;
    std::wstring Pol;
    std::wstring Constitution;
    std::wstring AD;
    int32_t ADS = 0;
    int32_t ADD = 0;
    std::wstring Doctor;
    std::wstring Diagnosis;
    std::wstring Otdel;
    std::wstring Area;
    std::wstring Palata;
    std::wstring Address;
    std::wstring Workplace;
    std::wstring Policy;
    std::wstring Medic;
    int32_t IWR = 0;
};
