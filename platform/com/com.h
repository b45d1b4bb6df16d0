// The object model of the platform layer in one include.
#pragma once

#include "platform/base/files.h"
#include "platform/base/handles.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/comerror.h"
#include "platform/com/comptr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/com/numtext.h"
#include "platform/com/variant.h"
