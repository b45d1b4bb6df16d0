// The FDT documents the frame makes and reads: the user information it
// configures a DTM with, the child and parent lists of its topology, the
// device type it initialises a new DTM with, and what it shows of a DTM's
// information document.
#pragma once

#include <string>
#include <vector>

namespace frame {

class FrameDocuments {
public:
    // <FDT xmlns="x-schema:FDTUserInformationSchema.xml"><UserInformation userLevel="..."/></FDT>
    static std::wstring UserInformation(const std::wstring& userLevel);
    // "observer", "operator", "maintenance" or "planningEngineer".
    static bool IsUserLevel(const std::wstring& text);

    // The children of a node: DtmSystemTag elements of the system-tag list.
    static std::wstring SystemTagList(const std::vector<std::wstring>& systemTags);
    // A DtmParentList with the parent's tag, empty for a DTM at the top.
    static std::wstring ParentList(const std::wstring& parentTag);

    struct Information {
        std::wstring name;
        std::wstring vendor;
        std::wstring version;
        std::wstring fdtVersion; // "1.2"
        std::vector<std::wstring> deviceTypes;
    };
    // What a DTM's information document says of it; FrameError for a text
    // that is no information document.
    static Information ReadInformation(const std::wstring& document);

    // The device type document that IDtm::InitNew takes (a DTMInitSchema
    // document): the information document's device type of that name, or its
    // first one when no name is given. FrameError when there is none.
    static std::wstring DeviceTypeDocument(const std::wstring& information, const std::wstring& deviceTypeName);
    // The name of the device type in a device type document; empty when it
    // names none.
    static std::wstring DeviceTypeName(const std::wstring& document);
    static std::wstring DeviceTypeVendor(const std::wstring& document);

    // The call of a DTM function that IDtm::InvokeFunctionRequest takes
    // (DTMFunctionCallSchema), for the engineering phase.
    static std::wstring FunctionCall(int functionId);
    // The id of the function that opens the DTM's user interface in its
    // functions document (DTMFunctionsSchema): its first standard function,
    // else its first function with a user interface (hasGUI "1"); -1 when
    // it has none. FrameError for a text that is not well-formed.
    static int UserInterfaceFunction(const std::wstring& functions);

private:
    static std::wstring VersionAttribute(const std::wstring& document, const wchar_t* attribute);
};

} // namespace frame
