/*
 * Turns one element of the layout description into a finished field control. CreateControl picks a
 * creation function by the element's name; that function constructs the control with its id, sets
 * what has to be known beforehand, calls Create, and applies label, tag, position and group type
 * from the attributes. A control under construction is held by a unique_ptr and released only at
 * the return, so a conversion that throws half-way destroys it. The state kept from one call to
 * the next is the counter for automatic ids.
 */
#include "FdtControlFactory.h"

#include "FdtBitEnumeratedControl.h"
#include "FdtButtonControl.h"
#include "FdtCaptionControl.h"
#include "FdtComboBoxControl.h"
#include "FdtIPAddressControl.h"
#include "FdtImageControl.h"
#include "FdtOptionControl.h"
#include "FdtPackedAsciiControl.h"
#include "FdtStaticTextControl.h"
#include "FdtTextControl.h"
#include "IUIController.h"
#include "UIHelpers.h"
#include "ValidatorFactory.h"

#include "Conversions.h"

#include <memory>

namespace {

// Used by the user-interface thread only.
ULONG g_nextAutomaticId = 20000;

_bstr_t Read(IXMLDOMNode* node, const wchar_t* path, const wchar_t* defaultText) { return GetXPathText(node, path, defaultText); }

// Strict reading: a text that to_long rejects raises an exception, which passes through the
// creation functions to the caller. Place alone catches it, for the column.
LONG ReadLong(IXMLDOMNode* node, const wchar_t* path, const wchar_t* defaultText)
{
    return CConversions::to_long(Read(node, path, defaultText), 10);
}

// The result is unsigned, so callers that need an int, a LONG or a WORD cast it themselves.
ULONG ReadLenient(IXMLDOMNode* node, const wchar_t* path, const wchar_t* defaultText)
{
    return ToULongBase10(Read(node, path, defaultText));
}

// Compares the exact text: "1" counts, "true" or "01" does not. The default decides for an absent
// attribute: L"1" makes it count as set, L"0" or L"" as not set.
bool IsOne(IXMLDOMNode* node, const wchar_t* path, const wchar_t* defaultText) { return Read(node, path, defaultText) == L"1"; }

// An id of 0, which an absent attribute also gives, stands for no id and takes the next automatic
// one. That number is used up even when the control is then discarded, as CreateImage may do.
ULONG ReadControlId(IXMLDOMNode* node)
{
    ULONG id = ReadLenient(node, L"./@controlId", L"0");
    return id != 0 ? id : CFdtControlFactory::NextAutomaticId();
}

// New row, column and, when x or y is not 0, the position.
void Place(CFdtControlBase& control, IXMLDOMNode* node)
{
    // An absent attribute and any text other than "0" start a new row.
    control.SetNewRow(Read(node, L".//Location/@newRow", L"1") != L"0");
    LONG column = 1;
    try {
        // An absent column is read as "0" and gives column 0; a text that cannot be converted
        // gives column 1 instead of ending the creation.
        column = ReadLong(node, L".//Location/@column", L"0");
    } catch (...) {
        column = 1;
    }
    control.SetColumn(column);
    // One coordinate is enough: x = 0 with y = 30 moves the control to (0, 30). With both 0 MoveTo
    // is not called, so the attributes cannot ask for (0, 0) explicitly.
    ULONG x = ReadLenient(node, L".//Location/@x", L"0"), y = ReadLenient(node, L".//Location/@y", L"0");
    if (x != 0 || y != 0)
        control.MoveTo(static_cast<int>(x), static_cast<int>(y));
}

void LabelAndTag(CFdtControlBase& control, IXMLDOMNode* node)
{
    control.SetLabel(Read(node, L"./@label", L""));
    control.SetTag(Read(node, L"./@tag", L""));
}

// A count of 1 or less leaves the control's own setting untouched. Callers run this before Create,
// because the label window is made there.
void LabelLines(CFdtControlBase& control, IXMLDOMNode* node)
{
    LONG lines = ReadLong(node, L"./OverwriteLabelLines/@labelLines", L"1");
    if (lines > 1)
        control.SetLabelLines(lines);
}

// Only "1" enables; a control created disabled stays read-only for good.
bool EnabledAtCreation(CFdtControlBase& control, IXMLDOMNode* node)
{
    bool enabled = IsOne(node, L"./@enabled", L"1");
    control.SetFixedReadOnly(!enabled);
    // The caller still has to pass the result on to its windows, since the control types differ:
    // an edit message for text, EnableWindow for a combo box or an address, a call for all buttons
    // or boxes of a group.
    return enabled;
}

void GroupType(CFdtControlBase& control, IXMLDOMNode* node) { control.SetGroupType(ReadLong(node, L"./@groupType", L"0")); }

// Works without a controller too; the text resource and the fallback argument are then null.
IValidator* ValidatorOf(IXMLDOMNode* node, IUIController* controller)
{
    ITextResource* texts = controller ? controller->GetTextResource() : nullptr;
    void* fallback = controller ? controller->GetValidatorArgument() : nullptr;
    return CValidatorFactory::GetInstance().CreateValidator(node, texts, fallback);
}

// Collects the BitEnumerator elements at any depth below the node, not just its direct children.
// If selectNodes yields no list, the result is empty.
CBitEnumeratorList ReadBitEnumerators(IXMLDOMNode* node)
{
    CBitEnumeratorList list;
    IXMLDOMNodeListPtr items = node->selectNodes(L".//BitEnumerator");
    for (LONG i = 0; items && i < items->Getlength(); ++i) {
        IXMLDOMNodePtr item = items->Getitem(i);
        list.Add(CBitEnumerator(ReadLenient(item, L"./@value", L""), Read(item, L"./@label", L""), Read(item, L"./@tooltip", L"")));
    }
    return list;
}

// Serves two element names: the packed variant is held through the CFdtTextControl pointer, so the
// same steps configure both.
IFdtControl* CreateText(IXMLDOMNode* node, IApplicationView* view, IUIController* controller, bool packed, bool tooltip, bool dataSetIcon)
{
    ULONG id = ReadControlId(node);
    std::unique_ptr<CFdtTextControl> control(packed ? new CFdtPackedAsciiControl(id, view, controller, tooltip, dataSetIcon)
                                                    : new CFdtTextControl(id, view, controller, tooltip, dataSetIcon));
    // These numbers are all read before the first setter and before Create, so an unreadable one
    // among them throws before any of them has been applied. The default -1 marks a size or length
    // that was not given.
    LONG width = ReadLong(node, L"./OverwriteSize/@controlWidth", L"-1");
    LONG height = ReadLong(node, L"./OverwriteSize/@controlHeight", L"-1");
    LONG lines = ReadLong(node, L"./OverwriteLabelLines/@labelLines", L"1");
    ULONG help = CConversions::to_ulong(Read(node, L"./@helpContextID", L"0"), 10);
    LONG length = ReadLong(node, L"./@stringLength", L"-1");
    // Here a width or height of 0 is passed on to the control; CreateComboBox and CreateTextLike
    // ignore a 0.
    if (width >= 0)
        control->SetControlWidth(width);
    if (height >= 0)
        control->SetControlHeight(height);
    if (lines > 1)
        control->SetLabelLines(lines);
    if (help != 0)
        control->SetHelpContextId(help);
    // Automatic width depends on a string length: without a positive one, @autoSize is not even
    // read.
    if (length > 0) {
        control->SetStringLength(length);
        if (IsOne(node, L"./@autoSize", L"0"))
            control->SetAutoWidth(true);
    }
    control->Create();
    // EnabledAtCreation stands first in the condition so that the fixed read-only flag is set even
    // if there is no window. The edit message needs the window, hence the place after Create.
    if (!EnabledAtCreation(*control, node) && control->IsWindow())
        control->SendMessage(EM_SETREADONLY, TRUE, 0);
    LabelAndTag(*control, node);
    control->SetUnit(Read(node, L"./@unit", L""));
    if (IsOne(node, L"./@isPassword", L""))
        control->SetPasswordMode();
    Place(*control, node);
    GroupType(*control, node);
    control->SetValidator(ValidatorOf(node, controller));
    return control.release();
}

IFdtControl* CreateButton(IXMLDOMNode* node, IApplicationView* view, IUIController* controller)
{
    auto control = std::make_unique<CFdtButtonControl>(ReadControlId(node), view, controller);
    control->Create();
    control->SetActionId(static_cast<LONG>(ReadLenient(node, L"./@actionId", L"-1")));
    // Only the window is disabled here. SetFixedReadOnly is not called, so this is not the lasting
    // state that EnabledAtCreation gives other controls.
    if (control->IsWindow())
        control->EnableWindow(IsOne(node, L"./@enabled", L"1"));
    LabelAndTag(*control, node);
    Place(*control, node);
    // The layout element itself serves as the first data update.
    control->Update(node);
    GroupType(*control, node);
    return control.release();
}

IFdtControl* CreateComboBox(IXMLDOMNode* node, IApplicationView* view, IUIController* controller, bool tooltip, bool dataSetIcon)
{
    auto control = std::make_unique<CFdtComboBoxControl>(ReadControlId(node), view, controller, tooltip, dataSetIcon);
    LONG width = ReadLong(node, L"./OverwriteSize/@controlWidth", L"-1");
    LONG lines = ReadLong(node, L"./OverwriteLabelLines/@labelLines", L"1");
    if (width > 0)
        control->SetControlWidth(width);
    if (lines > 1)
        control->SetLabelLines(lines);
    control->Create();
    // Called outside the window test, so the fixed read-only flag does not depend on whether the
    // window was created.
    bool enabled = EnabledAtCreation(*control, node);
    if (control->IsWindow())
        control->EnableWindow(enabled);
    LabelAndTag(*control, node);
    control->SetUnit(Read(node, L"./@unit", L""));
    Place(*control, node);
    // The choices come after Create here, while CreateOption has to set them before it.
    control->SetChoices(CFdtComboBoxControl::ReadChoices(node, L".//Choice"));
    GroupType(*control, node);
    return control.release();
}

IFdtControl* CreateImage(IXMLDOMNode* node, IApplicationView* view, IUIController* controller)
{
    auto control = std::make_unique<CFdtImageControl>(ReadControlId(node), view, controller);
    _bstr_t path = Read(node, L"./@imagePath", L"");
    // A path wins; the resource number is read only when the path is absent or empty.
    if (path.length())
        control->SetImagePath(path);
    else
        control->SetResourceId(static_cast<WORD>(ReadLenient(node, L"./@resourceId", L"0")));
    // Create loads the picture, so source and size must be set by then.
    control->SetSize(static_cast<int>(ReadLenient(node, L"./@width", L"0")), static_cast<int>(ReadLenient(node, L"./@height", L"0")));
    control->SetActionId(static_cast<LONG>(ReadLenient(node, L"./@actionId", L"-1")));
    control->Create();
    // Create has already tried to load the picture. Without one, the unique_ptr destroys the
    // control together with its window, and the caller gets null just as for an unknown element.
    if (!control->HasImage())
        return nullptr;
    Place(*control, node);
    GroupType(*control, node);
    LabelAndTag(*control, node);
    return control.release();
}

IFdtControl* CreateBitEnumerated(IXMLDOMNode* node, IApplicationView* view, IUIController* controller, bool tooltip, bool dataSetIcon)
{
    auto control = std::make_unique<CFdtBitEnumeratedControl>(ReadControlId(node), view, controller, tooltip, dataSetIcon);
    LabelLines(*control, node);
    control->SetEnumerators(ReadBitEnumerators(node));
    control->Create();
    LabelAndTag(*control, node);
    Place(*control, node);
    // The argument is evaluated first: the fixed read-only flag is set, then the boxes take the
    // same state.
    control->SetBoxesEnabled(EnabledAtCreation(*control, node));
    control->SetValidator(ValidatorOf(node, controller));
    GroupType(*control, node);
    return control.release();
}

// Shared by captions and static texts, which get no enabled state, unit or validator here. With
// labelLines false, as for captions, the attribute is not read and the control keeps its own
// number of label lines.
template <class T>
IFdtControl* CreateTextLike(IXMLDOMNode* node, IApplicationView* view, IUIController* controller, bool labelLines)
{
    auto control = std::make_unique<T>(ReadControlId(node), view, controller);
    LONG width = ReadLong(node, L"./OverwriteSize/@controlWidth", L"-1");
    LONG height = ReadLong(node, L"./OverwriteSize/@controlHeight", L"-1");
    LONG lines = labelLines ? ReadLong(node, L"./OverwriteLabelLines/@labelLines", L"1") : 1;
    if (width > 0)
        control->SetControlWidth(width);
    if (height > 0)
        control->SetControlHeight(height);
    if (lines > 1)
        control->SetLabelLines(lines);
    control->Create();
    LabelAndTag(*control, node);
    Place(*control, node);
    GroupType(*control, node);
    return control.release();
}

IFdtControl* CreateOption(IXMLDOMNode* node, IApplicationView* view, IUIController* controller, bool tooltip, bool dataSetIcon)
{
    auto control = std::make_unique<CFdtOptionControl>(ReadControlId(node), view, controller, tooltip, dataSetIcon);
    LabelLines(*control, node);
    // The default for the items on a line is the largest 32-bit value, which in practice means
    // that the line never wraps.
    control->SetLayout(CConversions::to_bool(Read(node, L"./@horizontal", L"0")),
                       CConversions::to_uint(Read(node, L"./@itemsEachLine", L"4294967295"), 10));
    // Must precede Create, which makes one button for each choice present at that moment.
    control->SetChoices(CFdtComboBoxControl::ReadChoices(node, L".//Choice"));
    control->Create();
    LabelAndTag(*control, node);
    Place(*control, node);
    // Must follow Create, because the buttons do not exist earlier.
    control->SetButtonsEnabled(EnabledAtCreation(*control, node));
    GroupType(*control, node);
    return control.release();
}

IFdtControl* CreateIPAddress(IXMLDOMNode* node, IApplicationView* view, IUIController* controller, bool tooltip, bool dataSetIcon)
{
    auto control = std::make_unique<CFdtIPAddressControl>(ReadControlId(node), view, controller, tooltip, dataSetIcon);
    control->Create();
    LabelAndTag(*control, node);
    Place(*control, node);
    // Must precede Update. Update ends up in UpdateReadOnlyState, which leaves the window alone
    // once the control is fixed as read-only; in the other order, the flag would not yet be there
    // to respect.
    bool enabled = EnabledAtCreation(*control, node);
    if (control->IsWindow())
        control->EnableWindow(enabled);
    GroupType(*control, node);
    control->Update(node);
    return control.release();
}

} // namespace

// The single instance is built on the first call. It has no data members, as the id counter lives
// at file scope.
CFdtControlFactory& CFdtControlFactory::GetInstance()
{
    static CFdtControlFactory factory;
    return factory;
}

// Returns the present number and then counts on: the first call gives 20000, the second 20001.
ULONG CFdtControlFactory::NextAutomaticId() { return g_nextAutomaticId++; }

IFdtControl* CFdtControlFactory::CreateControl(IXMLDOMNode* node, IApplicationView* view, IUIController* controller, LONG)
{
    if (!node)
        return nullptr;
    // The path starts with "//", so it searches the whole document and not just this element: one
    // setting governs the icon tooltips of all controls built from that document.
    bool tooltip = IsOne(node, L"//ApplicationArea/@enableIconTooltip", L"0");
    bool dataSetIcon = CConversions::to_bool(Read(node, L"./@showInstanceDatasetIcon", L"0"));
    // Text, comments and other nodes that are not elements give no control.
    if (node->GetnodeType() != NODE_ELEMENT)
        return nullptr;
    _bstr_t name = node->GetnodeName();
    // The comparison is case-sensitive, and a name that matches none of the branches falls through
    // to null.
    if (name == L"FdtTextControl" || name == L"FdtPackedAsciiControl")
        return CreateText(node, view, controller, name == L"FdtPackedAsciiControl", tooltip, dataSetIcon);
    if (name == L"FdtButtonControl")
        return CreateButton(node, view, controller);
    if (name == L"FdtComboBoxControl")
        return CreateComboBox(node, view, controller, tooltip, dataSetIcon);
    if (name == L"FdtImageControl")
        return CreateImage(node, view, controller);
    if (name == L"FdtBitEnumeratedControl")
        return CreateBitEnumerated(node, view, controller, tooltip, dataSetIcon);
    if (name == L"FdtCaptionControl")
        return CreateTextLike<CFdtCaptionControl>(node, view, controller, false);
    if (name == L"FdtStaticTextControl")
        return CreateTextLike<CFdtStaticTextControl>(node, view, controller, true);
    if (name == L"FdtOptionControl")
        return CreateOption(node, view, controller, tooltip, dataSetIcon);
    if (name == L"FdtIPAddressControl")
        return CreateIPAddress(node, view, controller, tooltip, dataSetIcon);
    return nullptr;
}
