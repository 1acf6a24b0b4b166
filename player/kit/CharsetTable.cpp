#include "player/kit/CharsetTable.h"

#include <mutex>

#include "player/kit/HashTable.h"

namespace coreplayer {

namespace {

struct CharsetRow {
    const char* name;
    int32_t codePage;
};

// Insertion order matters: nameForCodePage answers the first match in the
// table's iteration order, which follows from this order.
const CharsetRow kCharsetRows[] = {
    {"us-ascii", 20127}, {"iso-ir-6", 20127}, {"ansi_x3.4-1968", 20127}, {"ansi_x3.4-1986", 20127},
    {"iso_646.irv:1991", 20127}, {"ascii", 20127}, {"iso646-us", 20127}, {"us", 20127}, {"ibm367", 20127},
    {"cp367", 20127}, {"csascii", 20127}, {"iso-ir-6us", 20127},
    {"big5", 950}, {"csbig5", 950}, {"cn-big5", 950}, {"x-x-big5", 950}, {"big5-hkscs", 950},
    {"iso-ir-21", 20106}, {"din_66003", 20106}, {"de", 20106}, {"iso646-de", 20106}, {"csiso21german", 20106},
    {"x-ia5-german", 20106},
    {"euc-kr", 51949}, {"cseuckr", 51949},
    {"euc-jp", 51932}, {"extended_unix_code_packed_format_for_japanese", 51932},
    {"cseucpkdfmtjapanese", 51932}, {"x-euc-jp", 51932}, {"x-euc", 51932},
    {"gb18030", 54936},
    {"gb2312", 936}, {"csgb2312", 936}, {"csgb231280", 936}, {"gb2312-80", 936}, {"gb231280", 936},
    {"cn-gb", 936}, {"iso-ir-58", 936}, {"gb_2312-80", 936}, {"chinese", 936}, {"csiso58gb231280", 936},
    {"gbk", 936}, {"cp936", 936}, {"ms936", 936}, {"windows-936", 936},
    {"hz-gb-2312", 52936},
    {"ibm-thai", 20838}, {"csibmthai", 20838}, {"x-ebcdic-thai", 20838},
    {"ibm00858", 858}, {"ccsid00858", 858}, {"cp00858", 858}, {"pc-multilingual-850+euro", 858},
    {"ibm00924", 20924}, {"ccsid00924", 20924}, {"cp00924", 20924}, {"ebcdic-latin9--euro", 20924},
    {"ibm01140", 1140}, {"ccsid01140", 1140}, {"cp01140", 1140}, {"ebcdic-us-37+euro", 1140},
    {"x-ebcdic-cp-us-euro", 1140},
    {"ibm01141", 1141}, {"ccsid01141", 1141}, {"cp01141", 1141}, {"ebcdic-de-273+euro", 1141},
    {"x-ebcdic-germany-euro", 1141},
    {"ibm01142", 1142}, {"ccsid01142", 1142}, {"cp01142", 1142}, {"ebcdic-dk-277+euro", 1142},
    {"ebcdic-no-277+euro", 1142}, {"x-ebcdic-denmarknorway-euro", 1142},
    {"ibm01143", 1143}, {"ccsid01143", 1143}, {"cp01143", 1143}, {"ebcdic-fi-278+euro", 1143},
    {"ebcdic-se-278+euro", 1143}, {"x-ebcdic-france", 1143}, {"x-ebcdic-finlandsweden-euro", 1143},
    {"ibm01144", 1144}, {"ccsid01144", 1144}, {"cp01144", 1144}, {"ebcdic-it-280+euro", 1144},
    {"x-ebcdic-italy-euro", 1144},
    {"ibm01145", 1145}, {"ccsid01145", 1145}, {"cp01145", 1145}, {"ebcdic-es-284+euro", 1145},
    {"x-ebcdic-spain-euro", 1145},
    {"ibm01146", 1146}, {"ccsid01146", 1146}, {"cp01146", 1146}, {"ebcdic-gb-285+euro", 1146},
    {"x-ebcdic-uk-euro", 1146},
    {"ibm01147", 1147}, {"ccsid01147", 1147}, {"cp01147", 1147}, {"ebcdic-fr-297+euro", 1147},
    {"x-ebcdic-france-euro", 1147},
    {"ibm01148", 1148}, {"ccsid01148", 1148}, {"cp01148", 1148}, {"ebcdic-international-500+euro", 1148},
    {"x-ebcdic-international-euro", 1148},
    {"ibm01149", 1149}, {"ccsid01149", 1149}, {"cp01149", 1149}, {"ebcdic-is-871+euro", 1149},
    {"x-ebcdic-icelandic-euro", 1149},
    {"ibm037", 37}, {"cp037", 37}, {"ebcdic-cp-us", 37}, {"ebcdic-cp-ca", 37}, {"ebcdic-cp-wt", 37},
    {"ebcdic-cp-nl", 37}, {"csibm037", 37},
    {"ibm1026", 1026}, {"cp1026", 1026}, {"csibm1026", 1026},
    {"ibm273", 20273}, {"cp273", 20273}, {"csibm273", 20273}, {"x-ebcdic-germany", 20273},
    {"ibm277", 20277}, {"ebcdic-cp-dk", 20277}, {"ebcdic-cp-no", 20277}, {"csibm277", 20277},
    {"x-ebcdic-denmarknorway", 20277},
    {"ibm278", 20278}, {"cp278", 20278}, {"ebcdic-cp-fi", 20278}, {"ebcdic-cp-se", 20278},
    {"csibm278", 20278}, {"x-ebcdic-finlandsweden", 20278},
    {"ibm280", 20280}, {"cp280", 20280}, {"ebcdic-cp-it", 20280}, {"csibm280", 20280},
    {"x-ebcdic-italy", 20280},
    {"ibm284", 20284}, {"cp284", 20284}, {"ebcdic-cp-es", 20284}, {"csibm284", 20284},
    {"x-ebcdic-spain", 20284},
    {"ibm285", 20285}, {"cp285", 20285}, {"ebcdic-cp-gb", 20285}, {"csibm285", 20285}, {"x-ebcdic-uk", 20285},
    {"ibm290", 20290}, {"cp290", 20290}, {"ebcdic-jp-kana", 20290}, {"csibm290", 20290},
    {"x-ebcdic-japanesekatakana", 20290},
    {"ibm297", 20297}, {"cp297", 20297}, {"ebcdic-cp-fr", 20297}, {"csibm297", 20297},
    {"ibm420", 20420}, {"cp420", 20420}, {"ebcdic-cp-ar1", 20420}, {"csibm420", 20420},
    {"x-ebcdic-arabic", 20420},
    {"ibm423", 20423}, {"cp423", 20423}, {"ebcdic-cp-gr", 20423}, {"csibm423", 20423},
    {"x-ebcdic-greek", 20423},
    {"ibm424", 20424}, {"cp424", 20424}, {"ebcdic-cp-he", 20424}, {"csibm424", 20424},
    {"x-ebcdic-hebrew", 20424},
    {"ibm437", 437}, {"cp437", 437}, {"437", 437}, {"cspc8codepage437", 437}, {"codepage437", 437},
    {"cspc8", 437},
    {"ibm500", 500}, {"cp500", 500}, {"ebcdic-cp-be", 500}, {"ebcdic-cp-ch", 500}, {"csibm500", 500},
    {"ibm775", 775}, {"cp775", 775}, {"cspc775baltic", 775},
    {"ibm850", 850}, {"cp850", 850}, {"850", 850}, {"cspc850multilingual", 850},
    {"ibm852", 852}, {"cp852", 852}, {"852", 852}, {"cspcp852", 852},
    {"ibm855", 855}, {"cp855", 855}, {"855", 855}, {"csibm855", 855},
    {"ibm857", 857}, {"cp857", 857}, {"857", 857}, {"csibm857", 857},
    {"ibm860", 860}, {"cp860", 860}, {"860", 860}, {"csibm860", 860},
    {"ibm861", 861}, {"cp861", 861}, {"861", 861}, {"cp-is", 861}, {"csibm861", 861},
    {"ibm862", 862}, {"cp862", 862}, {"862", 862}, {"cspc862latinhebrew", 862}, {"dos-862", 862},
    {"ibm863", 863}, {"cp863", 863}, {"863", 863}, {"csibm863", 863},
    {"ibm864", 864}, {"cp864", 864}, {"csibm864", 864},
    {"ibm865", 865}, {"cp865", 865}, {"865", 865}, {"csibm865", 865},
    {"ibm866", 866}, {"cp866", 866}, {"866", 866}, {"csibm866", 866},
    {"ibm869", 869}, {"cp869", 869}, {"869", 869}, {"cp-gr", 869}, {"csibm869", 869},
    {"ibm870", 870}, {"cp870", 870}, {"ebcdic-cp-roece", 870}, {"ebcdic-cp-yu", 870}, {"csibm870", 870},
    {"ibm871", 20871}, {"cp871", 20871}, {"ebcdic-cp-is", 20871}, {"csibm871", 20871},
    {"x-ebcdic-icelandic", 20871},
    {"ibm880", 20880}, {"cp880", 20880}, {"ebcdic-cyrillic", 20880}, {"csibm880", 20880},
    {"x-ebcdic-cyrillicrussian", 20880},
    {"ibm905", 20905}, {"cp905", 20905}, {"ebcdic-cp-tr", 20905}, {"csibm905", 20905},
    {"x-ebcdic-turkish", 20905},
    {"iso-10646-ucs-2", 1200}, {"csunicode", 1200}, {"unicode", 1200}, {"utf-16", 1200}, {"utf-16le", 1200},
    {"iso-2022-jp", 50220}, {"csiso2022jp", 50220},
    {"iso-2022-kr", 50225}, {"csiso2022kr", 50225},
    {"iso-8859-13", 28603},
    {"iso-8859-15", 28605}, {"iso_8859-15", 28605}, {"latin-9", 28605}, {"l9", 28605}, {"latin9", 28605},
    {"iso-ir-2", 20105}, {"iso_646.irv:1983", 20105}, {"irv", 20105}, {"csiso2intlrefversion", 20105},
    {"x-ia5", 20105},
    {"iso-8859-1", 28591}, {"iso-ir-100", 28591}, {"iso_8859-1:1987", 28591}, {"iso_8859-1", 28591},
    {"latin1", 28591}, {"l1", 28591}, {"ibm819", 28591}, {"cp819", 28591}, {"csisolatin1", 28591},
    {"iso8859-1", 28591},
    {"iso-8859-2", 28592}, {"iso-ir-101", 28592}, {"iso_8859-2:1987", 28592}, {"iso_8859-2", 28592},
    {"latin2", 28592}, {"l2", 28592}, {"csisolatin2", 28592}, {"iso8859-2", 28592},
    {"iso-8859-3", 28593}, {"iso-ir-109", 28593}, {"iso_8859-3:1988", 28593}, {"iso_8859-3", 28593},
    {"latin3", 28593}, {"l3", 28593}, {"csisolatin3", 28593},
    {"iso-8859-4", 28594}, {"iso-ir-110", 28594}, {"iso_8859-4:1988", 28594}, {"iso_8859-4", 28594},
    {"latin4", 28594}, {"l4", 28594}, {"csisolatin4", 28594},
    {"iso-8859-5", 28595}, {"iso-ir-144", 28595}, {"iso_8859-5:1988", 28595}, {"iso_8859-5", 28595},
    {"cyrillic", 28595}, {"csisolatincyrillic", 28595},
    {"iso-8859-6", 28596}, {"iso-ir-127", 28596}, {"iso_8859-6:1987", 28596}, {"iso_8859-6", 28596},
    {"ecma-114", 28596}, {"asmo-708", 28596}, {"arabic", 28596}, {"csisolatinarabic", 28596},
    {"iso-8859-7", 28597}, {"iso-ir-126", 28597}, {"iso_8859-7:1987", 28597}, {"iso_8859-7", 28597},
    {"elot_928", 28597}, {"ecma-118", 28597}, {"greek", 28597}, {"greek8", 28597}, {"csisolatingreek", 28597},
    {"iso-8859-8-i", 38598}, {"iso_8859-8-i", 38598}, {"csiso88598i", 38598},
    {"iso-8859-8", 28598}, {"iso-ir-138", 28598}, {"iso_8859-8:1988", 28598}, {"iso_8859-8", 28598},
    {"hebrew", 28598}, {"csisolatinhebrew", 28598}, {"logical", 28598}, {"visual", 28598},
    {"iso-8859-9", 28599}, {"iso-ir-148", 28599}, {"iso_8859-9:1989", 28599}, {"iso_8859-9", 28599},
    {"latin5", 28599}, {"l5", 28599}, {"csisolatin5", 28599},
    {"koi8-r", 20866}, {"cskoi8r", 20866}, {"koi8", 20866}, {"koi", 20866}, {"koi8r", 20866},
    {"koi8-u", 21866}, {"koi8-ru", 21866},
    {"iso-ir-149", 949}, {"ks_c_5601-1987", 949}, {"ks_c_5601-1989", 949}, {"ksc_5601", 949}, {"korean", 949},
    {"csksc56011987", 949}, {"ks_c_5601_1987", 949}, {"ksc5601", 949}, {"ks_c_5601", 949},
    {"macintosh", 10000}, {"mac", 10000}, {"csmacintosh", 10000},
    {"iso-ir-60", 20108}, {"ns_4551-1", 20108}, {"iso646-no", 20108}, {"no", 20108},
    {"csiso60danishnorwegian", 20108}, {"csiso60norwegian1", 20108}, {"x-ia5-norwegian", 20108},
    {"iso-ir-10", 20107}, {"sen_850200_b", 20107}, {"fi", 20107}, {"iso646-fi", 20107}, {"iso646-se", 20107},
    {"se", 20107}, {"csiso10swedish", 20107}, {"x-ia5-swedish", 20107},
    {"shift_jis", 932}, {"ms_kanji", 932}, {"csshiftjis", 932}, {"shift-jis", 932}, {"x-ms-cp932", 932},
    {"x-sjis", 932}, {"windows-31j", 932}, {"cswindows31j", 932},
    {"tis-620", 874}, {"windows-874", 874}, {"iso-8859-11", 874}, {"dos-874", 874},
    {"unicode-1-1-utf-7", 65000}, {"csunicode11utf7", 65000}, {"x-unicode-2-0-utf-7", 65000},
    {"utf-7", 65000},
    {"utf-16be", 1201}, {"unicodefffe", 1201},
    {"utf-8", 65001}, {"unicode-2-0-utf-8", 65001}, {"unicode-1-1-utf-8", 65001},
    {"x-unicode-2-0-utf-8", 65001},
    {"windows-1250", 1250}, {"x-cp1250", 1250},
    {"windows-1251", 1251}, {"x-cp1251", 1251},
    {"windows-1252", 1252}, {"x-ansi", 1252},
    {"windows-1253", 1253},
    {"windows-1254", 1254},
    {"windows-1255", 1255},
    {"windows-1256", 1256}, {"cp1256", 1256},
    {"windows-1257", 1257},
    {"windows-1258", 1258},
    {"dos-720", 720},
    {"euc-cn", 51936}, {"x-euc-cn", 51936},
    {"ibm737", 737},
    {"johab", 1361},
    {"x-chinese-cns", 20000},
    {"x-chinese-eten", 20002},
    {"x-ebcdic-cyrillicserbianbulgarian", 21025},
    {"x-ebcdic-greekmodern", 875},
    {"x-ebcdic-japaneseandjapaneselatin", 50939},
    {"x-ebcdic-japaneseandkana", 50930},
    {"x-ebcdic-japaneseanduscanada", 50931},
    {"x-ebcdic-koreanandkoreanextended", 50933},
    {"x-ebcdic-koreanextended", 20833},
    {"x-ebcdic-simplifiedchinese", 50935},
    {"x-ebcdic-traditionalchinese", 50937},
    {"x-europa", 29001},
    {"x-iscii-as", 57006},
    {"x-iscii-be", 57003},
    {"x-iscii-de", 57002},
    {"x-iscii-gu", 57010},
    {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009},
    {"x-iscii-or", 57007},
    {"x-iscii-pa", 57011},
    {"x-iscii-ta", 57004},
    {"x-iscii-te", 57005},
    {"x-mac-arabic", 10004},
    {"x-mac-ce", 10029},
    {"x-mac-chinesesimp", 10008},
    {"x-mac-chinesetrad", 10002},
    {"x-mac-cyrillic", 10007},
    {"x-mac-greek", 10006},
    {"x-mac-hebrew", 10005},
    {"x-mac-icelandic", 10079},
    {"x-mac-japanese", 10001},
    {"x-mac-korean", 10003},
    {"x-mac-turkish", 10081},
};

std::mutex gCharsetLock;
StringHashTable* gCharsetTable = nullptr;

StringHashTable* buildTable() {
    auto* t = new StringHashTable(15, 0);
    for (const CharsetRow& row : kCharsetRows)
        t->insert(row.name, static_cast<HashTable::Word>(row.codePage));
    return t;
}

struct FindName {
    int32_t codePage;
    const char* name;
};

int matchCodePage(HashTable::Word key, HashTable::Word value, void* user) {
    auto* f = static_cast<FindName*>(user);
    if (static_cast<int32_t>(value) != f->codePage) return 1;
    f->name = StringHashTable::toKey(key);
    return 0;
}

} // namespace

StringHashTable* CharsetTable::table() {
    std::lock_guard<std::mutex> hold(gCharsetLock);
    if (!gCharsetTable) gCharsetTable = buildTable();
    return gCharsetTable;
}

int32_t CharsetTable::codePageForName(const char* name) {
    if (!name) return -1;
    HashTable::Word value = 0;
    if (!table()->lookup(name, &value)) return -1;
    return static_cast<int32_t>(value);
}

const char* CharsetTable::nameForCodePage(int32_t codePage) {
    FindName f{codePage, nullptr};
    table()->forEachEntry(matchCodePage, &f);
    return f.name;
}

void CharsetTable::destroy() {
    std::lock_guard<std::mutex> hold(gCharsetLock);
    delete gCharsetTable;
    gCharsetTable = nullptr;
}

} // namespace coreplayer
