#pragma once
// Reference lists of the complex: fixed-size lists of texts with Russian defaults. Translatable
// entries are replaced at start-up from the language file (LoadReferenceTexts).
#include <array>
#include <span>
#include <string>

// One entry of a reference list: its key in the language file (null when not translatable)
// and its default text.
struct TReferenceEntry {
    const wchar_t* Key;
    const wchar_t* Default;
};

inline constexpr wchar_t kReferenceSection[] = L"TH_Messages";

extern const std::array<TReferenceEntry, 3> BodyTypeEntries;
extern const std::array<TReferenceEntry, 22> DiseaseEntries;
extern const std::array<TReferenceEntry, 9> DrugEntries;
extern const std::array<TReferenceEntry, 5> ConductionEntries;

// The lists as the program uses them; they start with the default texts.
extern std::array<std::wstring, 3> BodyTypeNames;
extern std::array<std::wstring, 22> DiseaseNames;
extern std::array<std::wstring, 9> DrugNames;
extern std::array<std::wstring, 5> ConductionNames;

// Every list with its entries, for the code that walks them all.
struct TReferenceList {
    std::span<const TReferenceEntry> Entries;
    std::span<std::wstring> Names;
};
extern const std::array<TReferenceList, 4> ReferenceLists;

// Puts every list back to its default texts.
void ResetReferenceLists();
