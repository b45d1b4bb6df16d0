/*
 * Holds one record per field tag and judges an edit against it in a fixed order: known, enabled,
 * offered, then fitting. The Add methods and Close build the records and the const methods only
 * read them, so a page fills the rule before it asks. Check gives the verdict, RefusalText looks
 * at the record again to word it, and FirstRefusal joins the two over a list of edits.
 */
#include "EditRule.h"

#include "LanguageSupport.h"
#include "TextEncoding.h"

#include <algorithm>

void EditRule::AddField(const _bstr_t& tag, bool enabled, const _bstr_t& name)
{
    Field& field = m_fields[tag.str()];
    // Adding a tag again starts it afresh: the choices, limit and closing reason of its earlier
    // entry are gone. AddText and AddChoice therefore call AddField first and set their own parts
    // afterwards.
    field = Field{};
    field.enabled = enabled;
    field.name = name.length() ? name.str() : tag.str();
}

void EditRule::AddText(const _bstr_t& tag, bool enabled, int characters, const _bstr_t& name)
{
    AddField(tag, enabled, name);
    m_fields[tag.str()].characters = characters;
}

int EditRule::Unfit(const Field& field, const std::wstring& value)
{
    if (field.characters < 0)
        return 0;
    // Length is tested first: with a limit of 8, a text of 9 characters gives 1 even when it also
    // holds a character that alone would give 2.
    if (value.size() > static_cast<std::size_t>(field.characters))
        return 1;
    return TextEncoding::DeviceCarries(value) ? 0 : 2;
}

void EditRule::AddChoice(const _bstr_t& tag, bool enabled, const std::vector<_bstr_t>& offered, const _bstr_t& name)
{
    AddField(tag, enabled, name);
    Field& field = m_fields[tag.str()];
    field.choice = true;
    for (const auto& choice : offered)
        field.offered.push_back(choice.str());
}

void EditRule::Close(const _bstr_t& tag, const _bstr_t& why)
{
    // Must follow the Add call for the tag, since a later one would drop the reason and set the
    // enabled flag anew.
    Field& field = m_fields[tag.str()];
    field.enabled = false;
    field.closedWhy = why.str();
}

bool EditRule::IsEnabled(const _bstr_t& tag) const
{
    auto found = m_fields.find(tag.str());
    return found != m_fields.end() && found->second.enabled;
}

EditRule::Verdict EditRule::Check(const _bstr_t& tag, const _bstr_t& value) const
{
    auto found = m_fields.find(tag.str());
    if (found == m_fields.end())
        return Verdict::Unknown;
    const Field& field = found->second;
    if (!field.enabled)
        return Verdict::Disabled;
    // The comparison is exact, letter case included, and a choice with nothing offered refuses
    // every value.
    if (field.choice && std::find(field.offered.begin(), field.offered.end(), value.str()) == field.offered.end())
        return Verdict::NotOffered;
    if (Unfit(field, value.str()))
        return Verdict::Unfit;
    return Verdict::Taken;
}

_bstr_t EditRule::RefusalText(const _bstr_t& tag, const _bstr_t& value) const
{
    const auto found = m_fields.find(tag.str());
    if (found != m_fields.end() && !found->second.enabled && !found->second.closedWhy.empty())
        return TranslateText(L"EditRuleRefusalText03") +
               _bstr_t((L" (" + found->second.closedWhy + L"): " + Name(tag) + L" \"" + value.str() + L"\"").c_str());
    // A choice value that is not offered passes through here too, but its limit is -1, so Unfit
    // gives 0 and the general wording at the end is used.
    if (found != m_fields.end() && found->second.enabled) {
        // The limit the value goes beyond.
        if (const int unfit = Unfit(found->second, value.str()))
            return TranslateText(unfit == 1 ? L"EditRuleRefusalText04" : L"EditRuleRefusalText05") +
                   _bstr_t((L" " + std::to_wstring(found->second.characters) + L" " + TranslateText(L"EditRuleRefusalText06").str() + L": " +
                            Name(tag) + L" \"" + value.str() + L"\"")
                               .c_str());
    }
    return TranslateText(L"EditRuleRefusalText01") + _bstr_t((L": " + Name(tag) + L" \"" + value.str() + L"\"").c_str());
}

_bstr_t EditRule::LevelRefusalText(const _bstr_t& tag, const _bstr_t& value, const wchar_t* level) const
{
    return TranslateText(L"EditRuleRefusalText02") + _bstr_t((L" " + std::wstring(level) + L": " + Name(tag) + L" \"" + value.str() + L"\"").c_str());
}

std::wstring EditRule::Name(const _bstr_t& tag) const
{
    auto found = m_fields.find(tag.str());
    return found == m_fields.end() ? tag.str() : found->second.name;
}

std::optional<_bstr_t> EditRule::FirstRefusal(const std::vector<std::pair<_bstr_t, _bstr_t>>& edits) const
{
    // The order of the edits decides which refusal is told; an empty list refuses nothing.
    for (const auto& [tag, value] : edits)
        if (Check(tag, value) != Verdict::Taken)
            return RefusalText(tag, value);
    return std::nullopt;
}
