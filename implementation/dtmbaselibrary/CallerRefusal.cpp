/*
 * Builds a COM error object around the text; if creating it fails, the thread's earlier error
 * information stays.
 */
#include "CallerRefusal.h"

#include "platform/com/comptr.h"
#include "platform/com/unknown.h"

void TellCaller(const _bstr_t& text)
{
    CComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(&create)) || !create)
        return;
    create->SetDescription(text);
    CComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.QueryInterface(&info)) && info)
        ::SetErrorInfo(0, info);
}
