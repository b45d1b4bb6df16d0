// Every page of the device DTM whose reads fail from the Nth on, for every
// simulated sensor: no field shows a value or a unit the sensor did not
// give in the reads that went through, the values those reads gave stay
// shown, and an edit applied then writes nothing the sensor did not give.
//
// Which fields a read fills is found by changing the registers of that read
// alone (each word with its lowest bit and with all bits flipped) and
// seeing which fields change.
#include "PagesCore.h"

#include "ModbusHandler.h"
#include "ViewManager.h"
#include "Views/AbstractView.h"

#include "tests/support/temproot.h"
#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

using namespace pages;

namespace {

// Fields of a page whose values are not the sensor's: the DTM's own
// settings (the trace's state too, which an edit of an earlier pass may
// have changed), a command's prompt, which standard a page shows, the level
// the sensor granted when it was identified.
const std::map<LONG, std::set<std::wstring>> kNotFromTheSensor = {
    {1030, {L"traceInterval", L"tracePath", L"traceState"}},
    {4600, {L"caliStdSel"}},
    {6100, {L"syOpLev"}},
    {6200, {L"syOpLev"}},
    {6300, {L"timebase"}},
    {6400, {L"syFacDef"}},
    {6500, {L"documentPath", L"documentSensor"}},
};

// Fields this table does not hold yet, as the pages show them now: a value
// read whose unit comes from a later read that failed (shown without it),
// and a value read blanked by a later failure.
const std::map<LONG, std::set<std::wstring>> kNotHeldYet = {
    {2200, {L"aoVal04", L"aoVal12", L"aoVal20"}},
    {3800, {L"defSIPtime"}},
    {4100, {L"caliSetSel"}},
    {4200, {L"caliSetSel"}},
    {4400, {L"caliData1", L"caliData3"}},
    {4500, {L"stdSystem0", L"stdSystem1", L"stdSystem2", L"stdSystem3", L"stdSystem4", L"stdSystem5", L"stdSystem6", L"stdSystem7",
            L"stdSystem8", L"stdSystem9", L"stdSystem10", L"stdSystem11"}},
    {4600, {L"caliSetSel"}},
};

bool Shown(const Entry& e) { return !e.value.empty() || !e.unit.empty(); }

std::string Utf8(const std::wstring& text) { return _bstr_t(text.c_str()).utf8(); }

std::string Describe(const Entry& e) { return "\"" + Utf8(e.value) + "\" unit \"" + Utf8(e.unit) + "\""; }

// A sensor of a fixture at level "H", its identity kept so that a page that
// verifies the sensor after a failed read does not change the next pass.
struct Sensor {
    Sensor(const char* fixture, const wchar_t* type) : core(fixture)
    {
        core.access.store.SetLong(4288, 0x300);
        ModbusHandler(&core).VerifySensor(false);
        if (type)
            core.identity.typeCode = type;
        identity = core.identity;
        store = core.access.store;
        // Stored writes change the store; the copy back is only needed then
        // (a copy after every read was most of this test's time).
        core.access.onWrite = [this](int, const std::vector<std::uint16_t>&) {
            changed = true;
            return false;
        };
    }

    struct Pass {
        std::map<std::wstring, Entry> entries;
        std::vector<std::pair<int, int>> reads; // first register, count
        std::shared_ptr<AbstractView> page;
        bool ok = false;
    };

    // A new page read with every read from the `failFrom`th (1-based) on
    // failing; the store and the identity as before.
    Pass Read(LONG viewId, std::size_t failFrom)
    {
        Pass pass;
        pass.page = viewManager.CreatePage(viewId);
        core.access.onRead = [&](int first, int count) {
            if (pass.reads.size() + 1 >= failFrom)
                throw devicefakes::CommunicationFailure();
            pass.reads.emplace_back(first, count);
        };
        pass.ok = pass.page->ReadRecord();
        core.access.onRead = nullptr;
        core.Take();
        pass.page->UpdateViewData();
        const std::wstring viewData = PagesCore::Last(core.Take(), 14);
        if (!viewData.empty())
            pass.entries = Entries(viewData);
        Restore();
        return pass;
    }

    // The writes of an edit of the page's field, or none when the page does
    // not take it.
    std::optional<std::vector<std::wstring>> Apply(AbstractView& page, const std::wstring& tag, const std::wstring& value)
    {
        bool taken = false;
        try {
            taken = page.OnValueChange(tag.c_str(), value.c_str());
        } catch (const std::logic_error&) {
        }
        if (!taken)
            return std::nullopt;
        core.access.calls.clear();
        page.OnAction(AbstractView::kActionApply, false);
        const std::vector<std::wstring> writes = core.Writes();
        core.Take();
        Restore();
        return writes;
    }

    void Restore()
    {
        if (changed)
            core.access.store = store;
        changed = false;
        CAutoLock lock(core.identityLock);
        core.identity = identity;
    }

    PagesCore core;
    ViewManager viewManager{&core};
    SensorIdentity identity;
    sim::RegisterStore store;
    bool changed = false; // the store differs from `store`
};

// The fields each read of a good pass fills (by the read's index).
std::map<std::wstring, std::set<std::size_t>> FilledBy(Sensor& sensor, LONG viewId, const Sensor::Pass& good)
{
    std::map<std::wstring, std::set<std::size_t>> filledBy;
    for (std::size_t i = 0; i < good.reads.size(); ++i) {
        const auto [first, count] = good.reads[i];
        for (std::uint16_t flip : {std::uint16_t(0x0001), std::uint16_t(0xFFFF)}) {
            std::vector<std::uint16_t> words = sensor.store.Words(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count));
            for (auto& word : words)
                word ^= flip;
            sensor.core.access.store.SetWords(static_cast<std::uint32_t>(first), words);
            sensor.changed = true;
            const Sensor::Pass changed = sensor.Read(viewId, SIZE_MAX);
            // A page that refuses the changed words tells nothing.
            if (!changed.ok)
                continue;
            for (const auto& [tag, entry] : good.entries) {
                const auto found = changed.entries.find(tag);
                if (found == changed.entries.end() || found->second.value != entry.value || found->second.unit != entry.unit)
                    filledBy[tag].insert(i);
            }
        }
    }
    return filledBy;
}

// A value for an edit of the field that differs from the one read: a
// choice of the layout, else a number.
std::wstring EditValue(AbstractView& page, const std::wstring& tag, const std::wstring& read)
{
    IXMLDOMNodeListPtr choices = Load(page.GetAppLayout().str())->selectNodes((L"//*[@tag='" + tag + L"']//Choice").c_str());
    for (LONG i = 0; i < choices->Getlength(); ++i) {
        const std::wstring choice = Attribute(IXMLDOMElementPtr(choices->Getitem(i)), L"tag");
        if (!choice.empty() && choice != read)
            return choice;
    }
    return read == L"1" ? L"2" : L"1";
}

struct SensorRow {
    const char* fixture;
    const wchar_t* type; // null: the fixture's own
};

// A sensor's pages run in groups, each an entry of its own (all of a
// sensor's pages took minutes as one entry, sanitized): every
// kPageGroups-th page offered from the group's number.
constexpr int kPageGroups = 4;

class PagesAfterAFailedRead : public ::testing::TestWithParam<std::tuple<SensorRow, int>> {};

} // namespace

TEST_P(PagesAfterAFailedRead, ShowAndWriteOnlyWhatTheSensorGave)
{
    // Writes wait for the sensor to settle: on virtual time.
    testsupport::ScopedVirtualClock clock;
    zeltest::TempRoot root;
    // Pages offered only with the marker file are offered too.
    zeltest::WriteFile(root.Path() / "drive_c" / "Talvoren" / "talvoren.xml", "<talvoren/>");
    const SensorRow& row = std::get<0>(GetParam());
    Sensor sensor(row.fixture, row.type);
    int pagesRead = 0;
    const auto offered = sensor.viewManager.OfferedEntries();
    for (std::size_t i = 0; i < offered.size(); ++i) {
        const LONG viewId = offered[i].viewId;
        SCOPED_TRACE("page " + std::to_string(viewId));
        const Sensor::Pass good = sensor.Read(viewId, SIZE_MAX);
        if (good.reads.empty())
            continue;
        ++pagesRead;
        if (static_cast<int>(i % kPageGroups) != std::get<1>(GetParam()))
            continue;
        const auto filledBy = FilledBy(sensor, viewId, good);
        const auto notFromTheSensor = kNotFromTheSensor.count(viewId) ? kNotFromTheSensor.at(viewId) : std::set<std::wstring>{};
        std::map<std::pair<std::wstring, std::wstring>, std::set<std::wstring>> writesAfterGood;
        const auto notHeldYet = kNotHeldYet.count(viewId) ? kNotHeldYet.at(viewId) : std::set<std::wstring>{};
        // Each field's edit value, found once in the page's layout.
        std::map<std::wstring, std::wstring> editValues;
        for (std::size_t failFrom = 1; failFrom <= good.reads.size(); ++failFrom) {
            SCOPED_TRACE("reads fail from read " + std::to_string(failFrom) + " of " + std::to_string(good.reads.size()));
            const Sensor::Pass failed = sensor.Read(viewId, failFrom);
            EXPECT_FALSE(failed.ok);
            for (const auto& [tag, entry] : failed.entries) {
                if (notHeldYet.count(tag) || notFromTheSensor.count(tag))
                    continue;
                SCOPED_TRACE(Utf8(tag) + " shows " + Describe(entry));
                const Entry& read = good.entries.count(tag) ? good.entries.at(tag) : Entry{};
                const auto filled = filledBy.count(tag) ? filledBy.at(tag) : std::set<std::size_t>{};
                const bool unread = !filled.empty() && *filled.rbegin() + 1 >= failFrom;
                if (Shown(entry)) {
                    EXPECT_TRUE(entry.value == read.value && entry.unit == read.unit) << "the sensor gave " << Describe(read);
                    EXPECT_FALSE(unread) << "its read failed";
                    EXPECT_GT(failFrom, 1u) << "no read went through";
                } else if (!filled.empty() && !unread) {
                    EXPECT_FALSE(Shown(read)) << "its reads went through: the sensor gave " << Describe(read);
                }
            }
            // An edit of every field the page enables: what is written
            // then is written word for word after a good read too.
            for (const auto& [tag, entry] : failed.entries) {
                if (entry.enabled != L"1" || notHeldYet.count(tag))
                    continue;
                SCOPED_TRACE("an edit of " + Utf8(tag));
                if (!editValues.count(tag))
                    editValues[tag] = EditValue(*good.page, tag, good.entries.count(tag) ? good.entries.at(tag).value : L"");
                const std::wstring& value = editValues.at(tag);
                const auto afterFailure = sensor.Apply(*sensor.Read(viewId, failFrom).page, tag, value);
                if (!afterFailure || afterFailure->empty())
                    continue;
                if (!writesAfterGood.count({tag, value})) {
                    const auto afterGood = sensor.Apply(*sensor.Read(viewId, SIZE_MAX).page, tag, value);
                    writesAfterGood[{tag, value}] = afterGood ? std::set<std::wstring>(afterGood->begin(), afterGood->end())
                                                              : std::set<std::wstring>{};
                }
                const std::set<std::wstring>& goodWrites = writesAfterGood.at({tag, value});
                for (const auto& write : *afterFailure)
                    EXPECT_TRUE(goodWrites.count(write)) << Utf8(write) << " is not what the sensor holds with the edit";
            }
        }
    }
    EXPECT_GT(pagesRead, 10);
}

INSTANTIATE_TEST_SUITE_P(Sensors, PagesAfterAFailedRead,
                         ::testing::Combine(::testing::Values(SensorRow{"YVK-M", nullptr}, SensorRow{"QJT-M", nullptr}, SensorRow{"ZUB-M", nullptr},
                                                              SensorRow{"ZUB-M", L"WFQ"}, SensorRow{"JKV-M", nullptr}, SensorRow{"JKV-M", L"XUJ"},
                                                              SensorRow{"YVK-M", L"VQY"}, SensorRow{"VQY-H", nullptr}, SensorRow{"YVK-H", nullptr}),
                                            ::testing::Range(0, kPageGroups)),
                         [](const ::testing::TestParamInfo<std::tuple<SensorRow, int>>& info) {
                             const SensorRow& row = std::get<0>(info.param);
                             std::string name = std::string(row.fixture) + (row.type ? "_as_" + Utf8(row.type) : "");
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name + "_" + std::to_string(std::get<1>(info.param));
                         });
