// A DTM's data set as the frame hands it back from a project: the storage
// header, the device type, the state words, the repository and the texts
// of the persistent objects, loaded through the DTM base's persistence.
#include "tests/fuzz/FuzzSupport.h"

#include "BaseException.h"
#include "InternalPersistenceAdapter.h"
#include "PersistenceManager.h"
#include "StreamWrapper.h"

#include "tests/documents/FrameFakes.h"

using namespace doctest;

namespace {

// Takes every device type, so the rest of the data set is read too.
class AnyDeviceType : public FakeCallback {
public:
    bool CallbackAcceptDeviceType(CDeviceType&) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Scratch();
    RecordingFrame frame;
    FakeStatus status;
    CDeviceType deviceType;
    CInternalPersistenceAdapter adapter;
    AnyDeviceType callback;
    TextObject first{L"one"};
    TextObject second{L"two"};
    CPersistenceManager manager;
    adapter.Connect(&status, &deviceType);
    manager.Initialize(&status, &frame, &frame, &callback, &adapter);
    callback.onInitialize = [&] {
        manager.AddPersistentObject(&first);
        manager.AddPersistentObject(&second);
    };
    CComPtr<IStream> stream = CStreamWrapper::CreateMemoryStream();
    ULONG written = 0;
    stream->Write(data, static_cast<ULONG>(size), &written);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    try {
        manager.Load(stream);
    } catch (const CBaseException&) {
        // a damaged data set is refused with an error
    }
    return 0;
}
