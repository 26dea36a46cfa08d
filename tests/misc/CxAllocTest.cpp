// Rooms are handed out zeroed however the memory behind them was used before: freed
// rooms' memory is cleared and cut again, and rooms still in use are never touched by it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "CxAlloc.h"

namespace {

// A memo-sized room: most of it is never written.
constexpr size_t kLarge = 65816;
// Enough large rooms to fill more than one region of the allocator.
constexpr size_t kMany = 1500;

// Writes a few bytes at places a record would use (its head, a text in the middle, its
// tail) and, for every seventh room, every byte.
void Scribble(unsigned char* room, size_t size, size_t n)
{
    if (n % 7 == 0) {
        std::memset(room, 0xA5, size);
        return;
    }
    std::memset(room, static_cast<int>(n % 251 + 1), 40);
    std::memcpy(room + size / 2, "a text in the middle", 20);
    room[size - 1] = 0x5A;
}

// Where Scribble wrote, the room holds zero (all of it for every seventh).
::testing::AssertionResult ZeroWhereScribbled(const unsigned char* room, size_t size, size_t n)
{
    auto zero = [&](size_t from, size_t len) {
        for (size_t i = from; i < from + len; ++i)
            if (room[i] != 0)
                return false;
        return true;
    };
    const bool ok = n % 7 == 0 ? zero(0, size) : zero(0, 40) && zero(size / 2, 20) && zero(size - 1, 1);
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "room " << n << " is not zero";
}

TEST(CxAllocRoom, RoomsMadeAgainAfterAFullUseAreZero)
{
    for (size_t size : {size_t{4096}, size_t{11008}, kLarge}) {
        SCOPED_TRACE(size);
        const size_t count = kMany * kLarge / size;
        std::vector<unsigned char*> rooms;
        for (int round = 0; round < 3; ++round) {
            for (size_t n = 0; n < count; ++n) {
                auto* room = static_cast<unsigned char*>(CxAllocRoom(size));
                ASSERT_NE(room, nullptr);
                ASSERT_TRUE(ZeroWhereScribbled(room, size, n)) << "round " << round;
                // The rooms of one round are not cut in the same places as the last one.
                Scribble(room, size, n + static_cast<size_t>(round));
                rooms.push_back(room);
            }
            for (unsigned char* room : rooms)
                CxFreeRoom(room);
            rooms.clear();
        }
    }
}

TEST(CxAllocRoom, RoomsInUseKeepTheirBytesWhileOthersAreFreedAndMade)
{
    std::vector<unsigned char*> kept, freed;
    for (size_t n = 0; n < kMany; ++n) {
        auto* room = static_cast<unsigned char*>(CxAllocRoom(kLarge));
        ASSERT_NE(room, nullptr);
        Scribble(room, kLarge, n);
        // The first third stays in use, the rest is freed: whole regions empty out
        // beside ones that still hold rooms.
        (n < kMany / 3 ? kept : freed).push_back(room);
    }
    for (unsigned char* room : freed)
        CxFreeRoom(room);
    std::vector<unsigned char*> fresh;
    for (size_t n = 0; n < kMany; ++n) {
        auto* room = static_cast<unsigned char*>(CxAllocRoom(kLarge));
        ASSERT_NE(room, nullptr);
        ASSERT_TRUE(ZeroWhereScribbled(room, kLarge, n));
        std::memset(room, 0xFF, 64);
        fresh.push_back(room);
    }
    for (size_t n = 0; n < kept.size(); ++n) {
        std::vector<unsigned char> expected(kLarge, 0);
        Scribble(expected.data(), kLarge, n);
        ASSERT_EQ(std::memcmp(kept[n], expected.data(), kLarge), 0) << "room " << n << " changed";
    }
    for (unsigned char* room : kept)
        CxFreeRoom(room);
    for (unsigned char* room : fresh)
        CxFreeRoom(room);
}

TEST(CxAllocRoom, ARoomLargerThanARegionIsZeroWhenMadeAgain)
{
    const size_t size = size_t{80} << 20;
    for (int round = 0; round < 2; ++round) {
        auto* room = static_cast<unsigned char*>(CxAllocRoom(size));
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room[0], 0);
        EXPECT_EQ(room[size / 2], 0);
        EXPECT_EQ(room[size - 1], 0);
        room[0] = room[size / 2] = room[size - 1] = 1;
        CxFreeRoom(room);
    }
}

}  // namespace
