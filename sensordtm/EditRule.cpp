#include "EditRule.h"

#include "LanguageSupport.h"

#include <algorithm>

void EditRule::AddField(const _bstr_t& tag, bool enabled, const _bstr_t& name)
{
    Field& field = m_fields[tag.str()];
    field = Field{};
    field.enabled = enabled;
    field.name = name.length() ? name.str() : tag.str();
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
    if (field.choice && std::find(field.offered.begin(), field.offered.end(), value.str()) == field.offered.end())
        return Verdict::NotOffered;
    return Verdict::Taken;
}

_bstr_t EditRule::RefusalText(const _bstr_t& tag, const _bstr_t& value) const
{
    const auto found = m_fields.find(tag.str());
    if (found != m_fields.end() && !found->second.enabled && !found->second.closedWhy.empty())
        return TranslateText(L"EditRuleRefusalText03") +
               _bstr_t((L" (" + found->second.closedWhy + L"): " + Name(tag) + L" \"" + value.str() + L"\"").c_str());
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
    for (const auto& [tag, value] : edits)
        if (Check(tag, value) != Verdict::Taken)
            return RefusalText(tag, value);
    return std::nullopt;
}
