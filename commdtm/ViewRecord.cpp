#include "ViewRecord.h"

ViewRecord::ViewRecord() : flag(0), text(L"")
{
    for (auto& t : texts)
        t = L"";
}
