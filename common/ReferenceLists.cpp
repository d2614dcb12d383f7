/*
 * Defines the four reference lists as constant entries paired with mutable texts. Each names array
 * starts as a copy of its entries' defaults, and ReferenceLists ties each entries array to its
 * names array by span. Loaders write translations through those spans, and ResetReferenceLists
 * copies the defaults back.
 */
#include "common/ReferenceLists.h"

const std::array<TReferenceEntry, 3> BodyTypeEntries = {{
    {L"Normo", L"Нормостеник"},
    {L"Giper", L"Гиперстеник"},
    {L"Asten", L"Астеник"},
}};

// The last disease entry has a null key, so it is never read from the language file and keeps its
// default text.
const std::array<TReferenceEntry, 22> DiseaseEntries = {{
    {L"Gip", L"Гипертония"},
    {L"NIP", L"Нефрит или пиелонефрит"},
    {L"NMK", L"Нарушение мозгового кровообращения"},
    {L"IBS", L"ИБС"},
    {L"Ste", L"Стенокардия"},
    {L"PKa", L"Постинфарктный кардиосклероз"},
    {L"IPF", L"Инфаркт, подострая фаза"},
    {L"Rev", L"Ревматизм"},
    {L"NCD", L"НЦД"},
    {L"HNZ", L"Хрон. неспецифич. заболевания легких"},
    {L"BAs", L"Бронхиальная астма"},
    {L"IOF", L"Инфаркт, острая фаза"},
    {L"MSt", L"Митральный стеноз"},
    {L"API", L"Аортальный порок или митр. недостат"},
    {L"DMP", L"Дефект межжелудочковой перегородки"},
    {L"DMPP", L"Дефект межпредсердной перегородки"},
    {L"OAP", L"Общий артериальный проток"},
    {L"SAo", L"Стеноз аорты"},
    {L"KAo", L"Коарктация аорты"},
    {L"SLA", L"Стеноз лег. арт, тетр. и триада Фало"},
    {L"IVR", L"Искусственный водитель ритма"},
    {nullptr, L"Сахарный диабет"},
}};

const std::array<TReferenceEntry, 9> DrugEntries = {{
    {L"SGl", L"сердечные гликозиды"},
    {L"Hin", L"хинидин"},
    {L"Kor", L"кордарон"},
    {L"PAn", L"пр. антиритмические"},
    {L"NPr", L"нитропрепараты"},
    {L"ACA", L"Антогонисты Ca"},
    {L"BBl", L"Б-блокаторы"},
    {L"Ant", L"антигипертензионные"},
    {L"Diu", L"диуретики"},
}};

// The fourth entry is fixed the same way. An entry's index is its place in the names array, so
// reordering entries reorders the texts the program sees.
const std::array<TReferenceEntry, 5> ConductionEntries = {{
    {L"Norm", L"Норма"},
    {L"BLN", L"БЛН"},
    {L"BPN", L"БПН"},
    {nullptr, L"WPW"},
    {L"nOp", L"Не определен"},
}};

namespace {

// N comes from the entries array, so each names array has exactly as many texts as its entries.
template <size_t N>
std::array<std::wstring, N> Defaults(const std::array<TReferenceEntry, N>& entries)
{
    std::array<std::wstring, N> out;
    for (size_t i = 0; i < N; ++i) out[i] = entries[i].Default;
    return out;
}

} // namespace

// These copies are made at start-up from the entries above, which are constant data of this file.
std::array<std::wstring, 3> BodyTypeNames = Defaults(BodyTypeEntries);
std::array<std::wstring, 22> DiseaseNames = Defaults(DiseaseEntries);
std::array<std::wstring, 9> DrugNames = Defaults(DrugEntries);
std::array<std::wstring, 5> ConductionNames = Defaults(ConductionEntries);

// constinit holds because each span stores only the address and size of its array, not its
// contents; this order is the order in which the lists are walked.
constinit const std::array<TReferenceList, 4> ReferenceLists = {{
    {BodyTypeEntries, BodyTypeNames},
    {DiseaseEntries, DiseaseNames},
    {DrugEntries, DrugNames},
    {ConductionEntries, ConductionNames},
}};

// Unlike loading, this restores every entry, keyed or not.
void ResetReferenceLists()
{
    for (const TReferenceList& list : ReferenceLists)
        for (size_t i = 0; i < list.Names.size(); ++i) list.Names[i] = list.Entries[i].Default;
}
