// mox::Ref: one reference held, released exactly once, in one place.
#include <gtest/gtest.h>

#include <utility>

#include "mox/mox.h"

namespace velmidi::mox {
namespace {

// A reference-counted object that tells when it goes.
class Counted : public ZuMoxUnknownImpl<IUnknown> {
public:
    explicit Counted(int* destroyed) : destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }
    std::int32_t Count() const { return refCount.load(); }

private:
    int* destroyed_;
};

TEST(ReferenceHolder, ReleasesTheAdoptedReferenceOnceWhenItGoes)
{
    int destroyed = 0;
    auto* object = new Counted(&destroyed);
    object->AddRef();  // a second reference, so that the count can be read after the holder
    {
        Ref<Counted> held(object);
        EXPECT_EQ(held.Get(), object);
        EXPECT_EQ(object->Count(), 2);  // adopted, not added
    }
    EXPECT_EQ(object->Count(), 1);
    EXPECT_EQ(destroyed, 0);
    object->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(ReferenceHolder, DetachHandsTheReferenceOnUnreleased)
{
    int destroyed = 0;
    Counted* handedOn = nullptr;
    {
        Ref<Counted> held(new Counted(&destroyed));
        handedOn = held.Detach();
        EXPECT_FALSE(held);
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(handedOn->Count(), 1);
    handedOn->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(ReferenceHolder, ResetMoveAndPutReleaseWhatWasHeldFirst)
{
    int firstGone = 0;
    int secondGone = 0;
    Ref<Counted> held(new Counted(&firstGone));
    held.Reset(new Counted(&secondGone));
    EXPECT_EQ(firstGone, 1);
    EXPECT_EQ(secondGone, 0);

    Ref<Counted> moved(std::move(held));
    EXPECT_FALSE(held);
    EXPECT_EQ(secondGone, 0);

    // An out parameter: what the holder had goes before the new reference arrives.
    int thirdGone = 0;
    Counted** out = moved.Put();
    EXPECT_EQ(secondGone, 1);
    EXPECT_EQ(*out, nullptr);
    *out = new Counted(&thirdGone);
    EXPECT_TRUE(moved);

    moved = Ref<Counted>();
    EXPECT_EQ(thirdGone, 1);
    moved.Reset();  // holding nothing, nothing more is released
    EXPECT_EQ(firstGone + secondGone + thirdGone, 3);
}

}  // namespace
}  // namespace velmidi::mox
