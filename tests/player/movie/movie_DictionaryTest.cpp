// The character dictionary: chains by id, aliases, released records, and the
// id index that large dictionaries use, checked against the chains.
#include <gtest/gtest.h>

#include <random>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::CharacterDef;
using coreplayer::ScriptPlayer;

TEST(MovieDictionary, ChainsAliasesAndReleasedRecords) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    CharacterDef* a = movie.createCharacter(5);
    CharacterDef* b = movie.createCharacter(133); // same chain as 5
    ASSERT_TRUE(a && b);
    EXPECT_EQ(movie.findCharacter(5), a);
    EXPECT_EQ(movie.findCharacter(133), b);
    EXPECT_EQ(movie.createCharacter(5), nullptr);
    // An alias of an alias ends at the defining record.
    CharacterDef* alias1 = movie.createCharacter(6);
    alias1->kind = coreplayer::kCharAlias;
    alias1->aliasOf = a;
    CharacterDef* alias2 = movie.createCharacter(7);
    alias2->kind = coreplayer::kCharAlias;
    alias2->aliasOf = alias1;
    EXPECT_EQ(movie.findCharacter(7), a);
    EXPECT_EQ(movie.findOwnCharacter(7), alias2);
    // An alias loop resolves to nothing rather than spinning.
    alias1->aliasOf = alias2;
    EXPECT_EQ(movie.findCharacter(7), nullptr);
    // Released records leave the dictionary but stay alive.
    movie.releaseCharacter(133, false);
    EXPECT_EQ(movie.findCharacter(133), nullptr);
    EXPECT_EQ(b->id, coreplayer::kReleasedCharacterId);
    EXPECT_EQ(movie.findCharacter(5), a);
}

TEST(MovieDictionary, IndexAnswersLikeTheChains) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    std::mt19937 rng(7);
    std::vector<uint16_t> ids;
    for (int i = 0; i < 3000; ++i) {
        uint16_t id = static_cast<uint16_t>(rng());
        if (movie.createCharacter(id)) ids.push_back(id);
        if (i % 7 == 0 && !ids.empty()) movie.releaseCharacter(ids[rng() % ids.size()], i % 2 == 0);
    }
    for (uint32_t id = 0; id < 65536; ++id)
        ASSERT_EQ(movie.findOwnCharacter(static_cast<uint16_t>(id)), movie.findInChains(static_cast<uint16_t>(id))) << id;
}
