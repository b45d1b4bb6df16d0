// The exception type through which code outside the framework (another
// module built on the same headers) throws its own failures through a DTM
// and has them caught and logged. Both DTM modules export the class.
#pragma once

#include "platform/com/bstr.h"

// Marks a class that the DTM modules export although they are built with
// hidden visibility.
#define DTMBASE_EXPORTED_CLASS __attribute__((visibility("default")))

class DTMBASE_EXPORTED_CLASS IBaseExceptionAdapter {
public:
    IBaseExceptionAdapter();
    IBaseExceptionAdapter(const IBaseExceptionAdapter& other);
    IBaseExceptionAdapter& operator=(const IBaseExceptionAdapter& other);
    virtual ~IBaseExceptionAdapter();

    virtual WORD GetErrorCode() const = 0;
    // Not called by the framework: the thrower's own text for users.
    virtual _bstr_t GetDescription() const = 0;
    virtual _bstr_t GetLocation() const = 0;
    virtual _bstr_t GetMessage() const = 0;
};
