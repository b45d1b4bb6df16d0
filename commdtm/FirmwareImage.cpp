#include "FirmwareImage.h"

FirmwareImage::FirmwareImage() : count(0)
{
    for (auto& t : texts)
        t = L"";
}
