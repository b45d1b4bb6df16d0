#include "ModbusTemplate.h"

#include "XMLLoader.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

constexpr wchar_t kMarkerOpen = 0xE000;
constexpr wchar_t kMarkerClose = 0xE001;

} // namespace

const CModbusTemplate* CModbusTemplate::Of(const wchar_t* templateText, const std::vector<const wchar_t*>& paths)
{
    static std::mutex lock;
    static auto* templates = new std::map<const wchar_t*, std::unique_ptr<CModbusTemplate>>;
    std::lock_guard<std::mutex> guard(lock);
    auto found = templates->find(templateText);
    if (found == templates->end()) {
        auto split = std::make_unique<CModbusTemplate>();
        if (!split->Split(templateText, paths))
            split.reset();
        found = templates->emplace(templateText, std::move(split)).first;
    }
    return found->second.get();
}

std::wstring CModbusTemplate::Marker(std::size_t index) { return std::wstring(1, kMarkerOpen) + std::to_wstring(index) + kMarkerClose; }

// Each value's place as the DOM writes it; false when the template does not
// split.
bool CModbusTemplate::Split(const wchar_t* templateText, const std::vector<const wchar_t*>& paths)
{
    std::vector<std::wstring> markers;
    for (std::size_t i = 0; i < paths.size(); ++i)
        markers.push_back(Marker(i));
    IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(templateText, false, CNullNamespaceManager::Instance());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        IXMLDOMNodePtr attribute = document->selectSingleNode(paths[i]);
        if (!attribute)
            return false;
        attribute->PutnodeValue(_variant_t(markers[i].c_str()));
    }
    const std::wstring text = document->Getxml().str();
    std::vector<std::pair<std::size_t, std::size_t>> places; // position, value index
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const std::size_t at = text.find(markers[i]);
        if (at == std::wstring::npos || text.find(markers[i], at + 1) != std::wstring::npos)
            return false;
        places.emplace_back(at, i);
    }
    std::sort(places.begin(), places.end());
    std::size_t from = 0;
    for (const auto& [at, index] : places) {
        m_pieces.push_back(text.substr(from, at - from));
        m_order.push_back(index);
        from = at + markers[index].size();
    }
    m_pieces.push_back(text.substr(from));
    // Reading takes a value up to the quote that closes it.
    for (std::size_t i = 1; i < m_pieces.size(); ++i)
        if (m_pieces[i].empty() || m_pieces[i][0] != L'"')
            return false;
    return true;
}

bool CModbusTemplate::Fill(const std::vector<const _variant_t*>& byIndex, std::wstring& out) const
{
    if (byIndex.size() != m_order.size())
        return false;
    for (const _variant_t* v : byIndex)
        if (v->vt != VT_BSTR || !IsPlain(Chars(v->bstrVal)))
            return false;
    out = m_pieces[0];
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        AppendEscaped(Chars(byIndex[m_order[i]]->bstrVal), out);
        out += m_pieces[i + 1];
    }
    return true;
}

bool CModbusTemplate::Read(std::wstring_view document, std::vector<std::wstring>& values) const
{
    if (document.size() > kLongestRead || document.substr(0, m_pieces[0].size()) != m_pieces[0])
        return false;
    std::vector<std::wstring> read(m_order.size());
    std::size_t at = m_pieces[0].size();
    for (std::size_t i = 0; i < m_order.size(); ++i) {
        const std::size_t end = document.find(L'"', at);
        if (end == std::wstring_view::npos)
            return false;
        const std::wstring_view value = document.substr(at, end - at);
        // A value the DOM would write otherwise (escaped, or not at all) is
        // left to the DOM.
        for (wchar_t c : value)
            if (c == L'&' || c == L'<' || c == L'\t' || c == L'\n' || c == L'\r')
                return false;
        if (!IsPlain(value))
            return false;
        const std::wstring& next = m_pieces[i + 1];
        if (document.substr(end, next.size()) != next)
            return false;
        read[m_order[i]].assign(value);
        at = end + next.size();
    }
    if (at != document.size())
        return false;
    values = std::move(read);
    return true;
}

int CModbusTemplate::Select(const std::wstring& selection, INamespaceManager& namespaces) const
{
    auto key = std::make_pair(static_cast<const INamespaceManager*>(&namespaces), selection);
    std::lock_guard<std::mutex> guard(m_lock);
    if (auto found = m_selections.find(key); found != m_selections.end())
        return found->second;
    // Answered once on the template with a marker in each value: the values
    // are plain text, so no document it reads differs from it in anything
    // but them.
    int answer = kUnknown;
    // Only a plain path (names, steps, attributes, unions) selects the same
    // in every such document; a predicate or a function may look at values.
    bool plain = !selection.empty();
    for (wchar_t c : selection)
        plain = plain && ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-' ||
                          c == L'.' || c == L':' || c == L'/' || c == L'@' || c == L'|' || c == L'*');
    if (plain) {
        try {
            std::wstring text = m_pieces[0];
            for (std::size_t i = 0; i < m_order.size(); ++i)
                text += Marker(m_order[i]) + m_pieces[i + 1];
            IXMLDOMDocument2Ptr document = CXMLLoader::GetInstance()->LoadFromString(text.c_str(), false, namespaces);
            IXMLDOMNodePtr node = document->selectSingleNode(selection.c_str());
            answer = node ? kOther : kNothing;
            if (node && node->GetnodeType() == NODE_ATTRIBUTE) {
                const std::wstring value = node->Gettext().str();
                for (std::size_t i = 0; i < m_order.size(); ++i)
                    if (value == Marker(i))
                        answer = static_cast<int>(i);
            }
        } catch (...) {
            answer = kUnknown;
        }
    }
    m_selections.emplace(std::move(key), answer);
    return answer;
}

std::wstring_view CModbusTemplate::Chars(BSTR text) { return text ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view(); }

// Characters the DOM keeps in an attribute as they are, all of them: a NUL
// is no end here, the DOM refuses it.
bool CModbusTemplate::IsPlain(std::wstring_view text)
{
    for (const wchar_t c : text) {
        if ((c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') || (c >= 0xD800 && c <= 0xDFFF) || c == kMarkerOpen || c == kMarkerClose ||
            c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF)
            return false;
    }
    return true;
}

// As the DOM writes an attribute value.
void CModbusTemplate::AppendEscaped(std::wstring_view text, std::wstring& out)
{
    for (const wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\t': out += L"&#x9;"; break;
        case L'\n': out += L"&#xA;"; break;
        case L'\r': out += L"&#xD;"; break;
        default: out += c;
        }
    }
}
