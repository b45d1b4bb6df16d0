// The communication DTM's edit model: the generic edit model over
// I_ZelCommDTM_Interface.
#pragma once

#include "TEditModel.h"

#include "interfaces/I_ZelCommDTM_Interface.h"

class CEditModel : public TEditModel<I_ZelCommDTM_Interface> {};
