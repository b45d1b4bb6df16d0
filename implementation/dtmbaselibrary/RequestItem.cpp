/*
 * Holds one request, its answer and its state, and decides whether an arrived item answers a
 * waiting one. SetResponse and SetAborted both complete the item and differ in the aborted flag
 * and the text. Copying goes through CopyTo, so a new field must be added there as well.
 */
#include "RequestItem.h"

#include <cwchar>

namespace {

// A missing text equals the empty one.
bool SameText(const _bstr_t& a, const _bstr_t& b)
{
    // Equal lengths are settled first, so the comparison stays inside both texts; length 0 returns
    // before either pointer is read.
    const unsigned length = a.length();
    if (length != b.length())
        return false;
    return length == 0 || std::wmemcmp(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b), length) == 0;
}

} // namespace

RequestItem::RequestItem()
    : m_request(L""), m_response(L""), m_invokeId(L""), m_aborted(false), m_completed(false), m_kind(KindAny), m_keep(false)
{
}

RequestItem::RequestItem(LONG kind, const _bstr_t& invokeId, const _bstr_t& request, bool keep)
    : m_request(request), m_response(L""), m_invokeId(invokeId), m_aborted(false), m_completed(false), m_kind(kind), m_keep(keep)
{
}

RequestItem::RequestItem(const RequestItem& other) : RequestItem() { other.CopyTo(*this); }

RequestItem& RequestItem::operator=(const RequestItem& other)
{
    if (this != &other)
        other.CopyTo(*this);
    return *this;
}

RequestItem::~RequestItem() = default;

void RequestItem::CopyTo(RequestItem& target) const
{
    target.m_request = m_request;
    target.m_response = m_response;
    target.m_invokeId = m_invokeId;
    target.m_aborted = m_aborted;
    target.m_completed = m_completed;
    target.m_kind = m_kind;
    target.m_keep = m_keep;
}

void RequestItem::SetResponse(const _bstr_t& response)
{
    m_response = response;
    m_aborted = false;
    m_completed = true;
}

void RequestItem::SetAborted()
{
    m_response = L"";
    m_aborted = true;
    m_completed = true;
}

bool RequestItem::Matches(const RequestItem& wanted) const
{
    if (wanted.m_invokeId.length() == 0 && wanted.m_kind == KindAny)
        return true;
    // A differing id is not the end: wanted id "A" with kind 2 still takes an item with id "B" and
    // kind 2, while with kind 3 it takes id "A" alone.
    if (wanted.m_invokeId.length() != 0 && SameText(wanted.m_invokeId, m_invokeId))
        return true;
    return wanted.m_kind != KindAny && wanted.m_kind == m_kind;
}
