/*
 * Holds the recognition languages with their engine, English and Chinese names, and converts
 * favourite lists between row numbers and display names. Three tables are built at start-up from
 * the same rows: two in Chinese order and one in English order for every other UI language.
 * g_strLanguage selects both the table and the display column at each conversion. A row number
 * therefore has meaning only together with the UI language it was stored under: 40 is English in
 * the English order but Tahitian in the Chinese one.
 */
#include "ocr/OcrLanguageTable.h"

#include "core/LanguageXml.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace {

// The source of one table row. The engine name is also the key that links it to kEnglishNames and
// kOtherOrder, so a spelling changed here must be changed there too.
struct Row {
    const char* engine;
    const char* zhs;
    const char* zht;
};

// In the order of the Simplified Chinese table: the special entries, then
// the natural languages by the pinyin initial of their Chinese name.
const Row kRows[kOcrLanguageCount] = {
    {"Basic", "Basic编程语言", "Basic編程語言"},
    {"C++", "C/C++编程语言", "C/C ++編程語言"},
    {"CMC7", "CMC7", "CMC7"},
    {"Cobol", "cobol", "cobol"},
    {"E13B", "E13B", "E13B"},
    {"Fortran", "Fortran编程语言", "Fortran編程語言"},
    {"Java", "JAVA编程语言", "JAVA編程語言"},
    {"Pascal", "Pascal编程语言", "Pascal編程語言"},
    // A
    {"Abkhaz", "阿布哈兹语", "阿布哈茲語"},
    {"Adyghe", "阿迪格语", "阿迪格語"},
    {"Albanian", "阿尔巴尼亚语", "阿爾巴尼亞語"},
    {"Altaic", "阿尔泰语", "阿爾泰語"},
    {"Agul", "阿古尔语", "阿古爾語"},
    {"AzeriLatin", "阿塞拜疆语（拉丁）", "阿塞拜疆語（拉丁）"},
    {"Awar", "阿瓦尔语", "阿瓦爾語"},
    {"Aymara", "艾马拉语", "艾馬拉語"},
    {"Esperanto", "埃斯佩兰托语", "埃斯佩蘭托語"},
    {"Irish", "爱尔兰语", "愛爾蘭語"},
    {"Estonian", "爱沙尼亚语", "愛沙尼亞語"},
    {"EskimoLatin", "爱斯基摩语（拉丁）", "愛斯基摩語（拉丁）"},
    {"Ossetic", "奥塞梯语", "奧塞梯語"},
    // B
    {"Bashkir", "巴什基尔语", "巴什基爾語"},
    {"Basque", "巴斯克语", "巴斯克語"},
    {"Belarusian", "白俄罗斯语", "白俄羅斯語"},
    {"Bulgarian", "保加利亚语", "保加利亞語"},
    {"Bemba", "本巴语", "本巴語"},
    {"Icelandic", "冰岛语", "冰島語"},
    {"Polish", "波兰语", "波蘭語"},
    {"Tswana", "博茨瓦纳语", "博茨瓦納語"},
    {"Buryat", "布里亚特语", "布里亞特語"},
    {"Bugotu", "布戈图语", "布戈圖語"},
    {"Breton", "布列塔尼语", "布列塔尼語"},
    {"Blackfoot", "布莱克富特语", "布萊克富特語"},
    // C
    {"Chamorro", "查莫罗语", "查莫羅語"},
    {"KoreanHangul", "朝鲜语（韩文）", "朝鮮語（韓文）"},
    {"Chechen", "车臣语", "車臣語"},
    {"Chukcha", "楚科奇语", "楚科奇語"},
    {"Chuvash", "楚瓦什语", "楚瓦什語"},
    // D
    {"Dargwa", "达尔格瓦语", "達爾格瓦語"},
    {"Tatar", "鞑靼语", "韃靼語"},
    {"Tahitian", "大溪地语", "大溪地語"},
    {"Danish", "丹麦语", "丹麥語"},
    {"German", "德语", "德語"},
    {"GermanNewSpelling", "德语（新拼写）", "德語（新拼寫）"},
    {"Dungan", "东干语", "東干語"},
    // E
    {"Russian", "俄语", "俄語"},
    {"Even", "鄂温语", "鄂溫語"},
    {"Evenki", "鄂温克语", "鄂溫克語"},
    // F
    {"Faeroese", "法罗语", "法羅語"},
    {"French", "法语", "法語"},
    {"Fijian", "斐济语", "斐濟語"},
    {"Finnish", "芬兰语", "芬蘭語"},
    {"Frisian", "弗里斯兰语", "弗里斯蘭語"},
    {"Friulian", "弗留利语", "弗留利語"},
    // G
    {"Quechua", "盖丘亚语", "蓋丘亞語"},
    {"Ganda", "干达语", "干達語"},
    {"Kongo", "刚果语", "剛果語"},
    {"RhaetoRomanic", "格劳宾登语", "格勞賓登語"},
    {"Guarani", "瓜拉尼语", "瓜拉尼語"},
    {"Interlingua", "国际语", "國際語"},
    // H
    {"Khakas", "哈卡斯语", "哈卡斯語"},
    {"Hani", "哈尼语", "哈尼語"},
    {"Kazakh", "哈萨克语", "哈薩克語"},
    {"Korean", "韩语", "韓語"},
    {"Khanty", "汉特语", "漢特語"},
    {"Hausa", "豪萨语", "豪薩語"},
    {"DutchBelgian", "荷兰语（比利时）", "荷蘭語（比利時）"},
    {"Dutch", "荷兰语（荷兰）", "荷蘭語（荷蘭）"},
    {"Chemistry", "化学", "化學"},
    // J
    {"Kikuyu", "基库尤语", "基庫尤語"},
    {"Kirgiz", "吉尔吉斯语", "吉爾吉斯語"},
    {"Romany", "吉普赛语", "吉普賽語"},
    {"Gagauz", "加告兹语", "加告茲語"},
    {"Galician", "加利西亚语", "加利西亞語"},
    {"Czech", "捷克语", "捷克語"},
    {"Tinpo", "景颇语", "景頗語"},
    // K
    {"Kabardian", "卡巴尔达语", "卡巴爾達語"},
    {"Kalmyk", "卡尔梅克语", "卡爾梅克語"},
    {"Karakalpak", "卡拉卡尔帕克语", "卡拉卡爾帕克語"},
    {"KarachayBalkar", "卡拉恰伊-巴尔卡尔语", "卡拉恰伊-巴爾卡爾語"},
    {"Kasub", "卡舒比语", "卡舒比語"},
    {"Catalan", "卡塔兰语", "卡塔蘭語"},
    {"Kawa", "卡瓦语", "卡瓦語"},
    {"Koryak", "科里亚克语", "科里亞克語"},
    {"Kumyk", "库梅克语", "庫梅克語"},
    {"Xhosa", "科萨语", "科薩語"},
    {"Corsican", "科西嘉语", "科西嘉語"},
    {"Kpelle", "克佩列语", "克佩列語"},
    {"CrimeanTatar", "克里米亚鞑靼语", "克里米亞韃靼語"},
    {"Crow", "克劳语", "克勞語"},
    {"Croatian", "克罗地亚语", "克羅地亞語"},
    {"Kurdish", "库尔德语", "庫爾德語"},
    // L
    {"Latin", "拉丁语", "拉丁語"},
    {"Lappish", "拉普语（萨米）", "拉普語（薩米）"},
    {"Latvian", "拉脱维亚语", "拉脫維亞語"},
    {"Lak", "拉克语", "拉克語"},
    {"Lezgin", "列兹金语", "列茲金語"},
    {"Lithuanian", "立陶宛语", "立陶宛語"},
    {"Rundi", "隆迪语", "隆迪語"},
    {"GermanLuxembourg", "卢森堡德语", "盧森堡德語"},
    {"Ruanda", "卢旺达语", "盧旺達語"},
    {"Luba", "卢巴语", "盧巴語"},
    {"Romanian", "罗马尼亚语", "羅馬尼亞語"},
    {"RomanianMoldavia", "罗马尼亚语（摩尔多瓦）", "羅馬尼亞語（摩爾多瓦）"},
    // M
    {"Malagasy", "马达加斯加语", "馬達加斯加語"},
    {"Maltese", "马耳他语", "馬耳他語"},
    {"Malay", "马来语", "馬來語"},
    {"Malinke", "马林克语", "馬林克語"},
    {"Macedonian", "马其顿语", "馬其頓語"},
    {"Maya", "玛雅语", "瑪雅語"},
    {"Mansi", "曼西语", "曼西語"},
    {"Maori", "毛利语", "毛利語"},
    {"Mari", "马里语", "馬里語"},
    {"Mongol", "蒙古语", "蒙古語"},
    {"Minankabaw", "米南卡保语", "米南卡保語"},
    {"Visayan", "米沙鄢语", "米沙鄢語"},
    {"Tun", "姆屯语", "姆屯語"},
    {"Miao", "苗语", "苗語"},
    {"Mordvin", "莫尔多瓦语", "莫爾多瓦語"},
    {"Mohawk", "莫霍克语", "莫霍克語"},
    // N
    {"Nahuatl", "纳瓦特尔语", "納瓦特爾語"},
    {"Afrikaans", "南非荷兰语", "南非荷蘭語"},
    {"Nyanja", "尼扬贾语", "尼揚賈語"},
    {"Nivkh", "尼夫赫语", "尼夫赫語"},
    {"Nenets", "涅涅茨语", "涅涅茨語"},
    {"Norwegian", "挪威语", "挪威語"},
    {"NorwegianBokmal", "挪威语（书面）", "挪威語（書面）"},
    {"NorwegianNynorsk", "挪威语（新挪威）", "挪威語（新挪威）"},
    {"Nogay", "诺盖语", "諾蓋語"},
    // O
    {"Ojibway", "欧及布威语", "歐及布威語"},
    // P
    {"Papiamento", "帕皮阿门托语", "帕皮阿門托語"},
    {"PortugueseStandard", "葡萄牙语（葡萄牙）", "葡萄牙語（葡萄牙）"},
    {"PortugueseBrazilian", "葡萄牙语（巴西）", "葡萄牙語（巴西）"},
    {"Provencal", "普罗旺斯语", "普羅旺斯語"},
    // R
    {"Japanese", "日语", "日語"},
    {"Swedish", "瑞典语", "瑞典語"},
    // S
    {"Samoan", "萨摩亚语", "薩摩亞語"},
    {"Selkup", "塞尔库普语", "塞爾庫普語"},
    {"SerbianCyrillic", "塞尔维亚语（西里尔）", "塞爾維亞語（西里爾）"},
    {"SerbianLatin", "塞尔维亚语（拉丁）", "塞爾維亞語（拉丁）"},
    {"Zapotec", "萨波特克语", "薩波特克語"},
    {"Digits", "数字", "數字"},
    {"Slovak", "斯洛伐克语", "斯洛伐克語"},
    {"Slovenian", "斯洛文尼亚语", "斯洛文尼亞語"},
    {"Swahili", "斯瓦希里语", "斯瓦希里語"},
    {"Swazi", "斯威士语", "斯威士語"},
    {"Sioux", "苏族语（达科他）", "蘇族語（達科他）"},
    {"GaelicScottish", "苏格兰盖尔语", "蘇格蘭蓋爾語"},
    {"Sunda", "顺达语", "順達語"},
    {"Sorbian", "索布语", "索布語"},
    {"Somali", "索马里语", "索馬里語"},
    {"Sotho", "索托语", "索托語"},
    // T
    {"Tabassaran", "塔巴萨兰语", "塔巴薩蘭語"},
    {"Tajik", "塔吉克语", "塔吉克語"},
    {"Tagalog", "塔加洛语", "塔加洛語"},
    {"Tongan", "汤加语", "湯加語"},
    {"Tuvin", "图瓦语", "圖瓦語"},
    {"Turkish", "土耳其语", "土耳其語"},
    {"Turkmen", "土库曼语", "土庫曼語"},
    {"TurkmenLatin", "土库曼语（拉丁）", "土庫曼語（拉丁）"},
    {"PidginEnglish", "托克皮辛语", "托克皮辛語"},
    // W
    {"Welsh", "威尔士语", "威爾士語"},
    {"UighurCyrillic", "维吾尔语（西里尔）", "維吾爾語（西里爾）"},
    {"UighurLatin", "维吾尔语（拉丁）", "維吾爾語（拉丁）"},
    {"Wolof", "沃洛夫语", "沃洛夫語"},
    {"Udmurt", "乌德穆尔特语", "烏德穆爾特語"},
    {"Ukrainian", "乌克兰语", "烏克蘭語"},
    {"UzbekCyrillic", "乌兹别克语（西里尔）", "烏茲別克語（西里爾）"},
    {"UzbekLatin", "乌兹别克语（拉丁）", "烏茲別克語（拉丁）"},
    // X
    {"Spanish", "西班牙语", "西班牙語"},
    {"Occidental", "西方国际语", "西方國際語"},
    {"Greek", "希腊语", "希臘語"},
    {"Hawaiian", "夏威夷语", "夏威夷語"},
    {"Hungarian", "匈牙利语", "匈牙利語"},
    {"Shona", "修纳语", "修納語"},
    // Y
    {"Yakut", "雅库特语", "雅庫特語"},
    {"Ido", "伊多语", "伊多語"},
    {"Italian", "意大利语", "意大利語"},
    {"Ingush", "印古什语", "印古什語"},
    {"Indonesian", "印度尼西亚语", "印度尼西亞語"},
    {"English", "英语", "英語"},
    // Z
    {"ChineseTaiwan", "中文繁体", "中文繁體"},
    {"ChinesePRC", "中文简体", "中文簡體"},
    {"ChinesePRC+English", "中文简体+英语", "中文簡體+英語"},
    {"Zulu", "祖鲁语", "祖魯語"},
};

// English display names that differ from the engine name.
const std::map<std::string, std::string> kEnglishNames = {
    {"Awar", "Avar"},
    {"AzeriLatin", "Azerbaijani (Latin)"},
    {"Basic", "Basic programming language"},
    {"Belarusian", "Belarussian"},
    {"C++", "C/C++ programming language"},
    {"Visayan", "Cebuano"},
    {"ChinesePRC", "Chinese Simplified"},
    {"ChinesePRC+English", "Chinese Simplified and English"},
    {"ChineseTaiwan", "Chinese Traditional"},
    {"Cobol", "Cobol programming language"},
    {"CrimeanTatar", "Crimean Tatar"},
    {"DutchBelgian", "Dutch (Belgium)"},
    {"Dutch", "Dutch (Netherlands)"},
    {"EskimoLatin", "Eskimo (Latin)"},
    {"E13B", "For MICR (E-13B) text type"},
    {"CMC7", "For MICR CMC-7 text type"},
    {"Fortran", "Fortran programming language"},
    {"GermanLuxembourg", "German (Luxembourg)"},
    {"GermanNewSpelling", "German (new spelling)"},
    {"Java", "Java programming language"},
    {"Tinpo", "Jingpo"},
    {"KarachayBalkar", "Karachay-Balkar"},
    {"Kirgiz", "Kirghiz"},
    {"KoreanHangul", "Korean (Hangul)"},
    {"Minankabaw", "Minangkabau"},
    {"NorwegianBokmal", "Norwegian (Bokmal)"},
    {"NorwegianNynorsk", "Norwegian (Nynorsk)"},
    {"Norwegian", "NorwegianNynorsk"},
    {"Digits", "Numbers"},
    {"Ossetic", "Ossetian"},
    {"Pascal", "Pascal programming language"},
    {"PortugueseBrazilian", "Portuguese (Brazil)"},
    {"PortugueseStandard", "Portuguese (Portugal)"},
    {"RhaetoRomanic", "Rhaeto-Romanic"},
    {"RomanianMoldavia", "Romanian (Moldavia)"},
    {"Lappish", "Sami (Lappish)"},
    {"GaelicScottish", "Scottish Gaelic"},
    {"SerbianCyrillic", "Serbian (Cyrillic)"},
    {"SerbianLatin", "Serbian (Latin)"},
    {"Chemistry", "Simple chemical formulas"},
    {"Sioux", "Sioux (Dakota)"},
    {"PidginEnglish", "Tok Pisin"},
    {"TurkmenLatin", "Turkmen (Latin)"},
    {"Tuvin", "Tuvan"},
    {"UighurCyrillic", "Uighur (Cyrillic)"},
    {"UighurLatin", "Uighur (Latin)"},
    {"UzbekCyrillic", "Uzbek (Cyrillic)"},
    {"UzbekLatin", "Uzbek (Latin)"},
};

// Row order of the table for every other UI language (ascending English name).
const char* const kOtherOrder[kOcrLanguageCount] = {
    "Abkhaz",
    "Adyghe",
    "Afrikaans",
    "Agul",
    "Albanian",
    "Altaic",
    "Awar",
    "Aymara",
    "AzeriLatin",
    "Bashkir",
    "Basic",
    "Basque",
    "Belarusian",
    "Bemba",
    "Blackfoot",
    "Breton",
    "Bugotu",
    "Bulgarian",
    "Buryat",
    "C++",
    "Catalan",
    "Visayan",
    "Chamorro",
    "Chechen",
    "ChinesePRC",
    "ChinesePRC+English",
    "ChineseTaiwan",
    "Chukcha",
    "Chuvash",
    "Cobol",
    "Corsican",
    "CrimeanTatar",
    "Croatian",
    "Crow",
    "Czech",
    "Danish",
    "Dargwa",
    "Dungan",
    "DutchBelgian",
    "Dutch",
    "English",
    "EskimoLatin",
    "Esperanto",
    "Estonian",
    "Even",
    "Evenki",
    "Faeroese",
    "Fijian",
    "Finnish",
    "E13B",
    "CMC7",
    "Fortran",
    "French",
    "Frisian",
    "Friulian",
    "Gagauz",
    "Galician",
    "Ganda",
    "German",
    "GermanLuxembourg",
    "GermanNewSpelling",
    "Greek",
    "Guarani",
    "Hani",
    "Hausa",
    "Hawaiian",
    "Hungarian",
    "Icelandic",
    "Ido",
    "Indonesian",
    "Ingush",
    "Interlingua",
    "Irish",
    "Italian",
    "Japanese",
    "Java",
    "Tinpo",
    "Kabardian",
    "Kalmyk",
    "KarachayBalkar",
    "Karakalpak",
    "Kasub",
    "Kawa",
    "Kazakh",
    "Khakas",
    "Khanty",
    "Kikuyu",
    "Kirgiz",
    "Kongo",
    "Korean",
    "KoreanHangul",
    "Koryak",
    "Kpelle",
    "Kumyk",
    "Kurdish",
    "Lak",
    "Latin",
    "Latvian",
    "Lezgin",
    "Lithuanian",
    "Luba",
    "Macedonian",
    "Malagasy",
    "Malay",
    "Malinke",
    "Maltese",
    "Mansi",
    "Maori",
    "Mari",
    "Maya",
    "Miao",
    "Minankabaw",
    "Mohawk",
    "Mongol",
    "Mordvin",
    "Nahuatl",
    "Nenets",
    "Nivkh",
    "Nogay",
    "NorwegianBokmal",
    "NorwegianNynorsk",
    "Norwegian",
    "Digits",
    "Nyanja",
    "Occidental",
    "Ojibway",
    "Ossetic",
    "Papiamento",
    "Pascal",
    "Polish",
    "PortugueseBrazilian",
    "PortugueseStandard",
    "Provencal",
    "Quechua",
    "RhaetoRomanic",
    "Romanian",
    "RomanianMoldavia",
    "Romany",
    "Ruanda",
    "Rundi",
    "Russian",
    "Lappish",
    "Samoan",
    "GaelicScottish",
    "Selkup",
    "SerbianCyrillic",
    "SerbianLatin",
    "Shona",
    "Chemistry",
    "Sioux",
    "Slovak",
    "Slovenian",
    "Somali",
    "Sorbian",
    "Sotho",
    "Spanish",
    "Sunda",
    "Swahili",
    "Swazi",
    "Swedish",
    "Tabassaran",
    "Tagalog",
    "Tahitian",
    "Tajik",
    "Tatar",
    "PidginEnglish",
    "Tongan",
    "Tswana",
    "Tun",
    "Turkish",
    "Turkmen",
    "TurkmenLatin",
    "Tuvin",
    "Udmurt",
    "UighurCyrillic",
    "UighurLatin",
    "Ukrainian",
    "UzbekCyrillic",
    "UzbekLatin",
    "Welsh",
    "Wolof",
    "Xhosa",
    "Yakut",
    "Zapotec",
    "Zulu",
};

// Lays out a table row as engine name, English name, Simplified Chinese, Traditional Chinese;
// OcrLanguageDisplayColumn returns positions in this order. Awar becomes Awar, Avar and the two
// Chinese names, while Zulu has no entry in kEnglishNames and keeps its engine name in both of the
// first columns.
std::array<std::string, 4> Columns(const Row& row) {
    auto english = kEnglishNames.find(row.engine);
    return {row.engine, english == kEnglishNames.end() ? row.engine : english->second, row.zhs, row.zht};
}

// Copies kRows in its own order, so the position in that list is the row number. Inserting or
// moving an entry shifts the meaning of stored index lists.
OcrLanguageTable BuildZho(bool nan) {
    OcrLanguageTable table;
    for (int i = 0; i < kOcrLanguageCount; ++i) table.rows[i] = Columns(kRows[i]);
    // Rows 126 and 127 are NorwegianBokmal and NorwegianNynorsk, which stand the other way round
    // in this table. The numbers are fixed positions in kRows: 8 special entries and 112 languages
    // up to M put the N group at 120, and these two are its seventh and eighth. Adding a row
    // before them means adjusting both.
    if (nan) std::swap(table.rows[126], table.rows[127]);
    return table;
}

// Takes the order from kOtherOrder and the contents from kRows by comparing engine names. The
// nested search runs only once, at start-up. A name that matches no row would leave four empty
// strings at its place, so both lists must hold the same names.
OcrLanguageTable BuildOther() {
    OcrLanguageTable table;
    for (int i = 0; i < kOcrLanguageCount; ++i)
        for (const Row& row : kRows)
            if (std::string(row.engine) == kOtherOrder[i]) table.rows[i] = Columns(row);
    return table;
}

}  // namespace

// Cuts at each semicolon followed by a space and always returns at least one piece, so callers may
// use back() and size() - 1 without a check. "40; 24" gives "40" and "24", "40; " gives "40" and
// an empty piece, and an empty text gives one empty piece. A semicolon without the space does not
// separate: "40;24" stays whole.
std::vector<std::string> SplitLanguageList(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0, at;
    while ((at = text.find("; ", start)) != std::string::npos) {
        pieces.push_back(text.substr(start, at - start));
        // Steps over both characters of the separator.
        start = at + 2;
    }
    // The rest after the last separator is added even when empty; that is how callers recognise a
    // list that ends in a separator.
    pieces.push_back(text.substr(start));
    return pieces;
}

namespace {

// Leading decimal digits (an optional sign first); 0 when there are none,
// -1 for a number too large to be a row.
int LeadingNumber(const std::string& text) {
    // strtol stops at the first character that is not a digit, so "24abc" gives 24, and it returns
    // the limit of long on overflow instead of wrapping.
    long value = std::strtol(text.c_str(), nullptr, 10);
    // The range is checked while the value is still a long, because narrowing a huge number to int
    // first could turn it into a valid row. The count itself passes through here, so callers still
    // have to test for row < kOcrLanguageCount.
    return value < -1 || value > kOcrLanguageCount ? -1 : static_cast<int>(value);
}

}  // namespace

// These are built during static initialisation and read kEnglishNames, so they must stay below it
// in this file. Initialisers in other source files must not rely on them, as the order between
// files is not fixed.
const OcrLanguageTable g_ocrLanguagesZho = BuildZho(false);
const OcrLanguageTable g_ocrLanguagesZhoNan = BuildZho(true);
const OcrLanguageTable g_ocrLanguagesOther = BuildOther();
// The working copy, with empty strings until LoadOcrLanguageTable fills it. The two list
// conversions do not use it; they pick their table anew on every call.
OcrLanguageTable g_ocrLanguageTable;
// Number of languages under each letter from A to Z in the Chinese order, with 0 for letters that
// have none. The 8 special entries at the top are not counted, so a group starts at 8 plus the
// sizes before it: D starts at 8 + 13 + 12 + 5 = 38, which is Dargwa. The sizes add up to 177, or
// 185 rows with the special entries, and must be kept in step with kRows.
const std::array<int, 26> g_ocrPinyinGroupSizes = {13, 12, 5, 7, 3, 6,  6, 9, 0, 7, 16, 12, 16,
                                                   9,  1,  4, 0, 2, 16, 9, 0, 0, 8, 6,  6,  4};

// Any code other than the two Chinese ones, an empty one included, gets the English order. The
// result refers to a global table, so no copy is made.
const OcrLanguageTable& OcrLanguageTableFor(const std::string& code) {
    if (code == "zho") return g_ocrLanguagesZho;
    if (code == "zho_nan") return g_ocrLanguagesZhoNan;
    return g_ocrLanguagesOther;
}

// Must tell the codes apart in the same way as OcrLanguageTableFor, so that order and display
// names belong together. The numbers are the positions set up in Columns.
int OcrLanguageDisplayColumn(const std::string& code) {
    if (code == "zho") return 2;
    if (code == "zho_nan") return 3;
    return 1;
}

int OcrLanguageDisplayColumn() { return OcrLanguageDisplayColumn(g_strLanguage); }

// g_strLanguage has to be set before the first call, since that call decides which table is
// copied.
void LoadOcrLanguageTable() {
    // Every built table has an engine name in its first cell, so an empty cell means nothing is
    // loaded yet. Once filled, the copy stays as it is, even if the UI language changes later.
    if (!g_ocrLanguageTable.rows[0][0].empty()) return;
    g_ocrLanguageTable = OcrLanguageTableFor(g_strLanguage);
}

// Turns stored row numbers into display names in the current UI language. With "eng", "40; 24"
// becomes "English; Chinese Simplified".
std::string IndexListToLanguageText(const std::string& indexList) {
    const OcrLanguageTable& table = OcrLanguageTableFor(g_strLanguage);
    const int column = OcrLanguageDisplayColumn();
    std::vector<std::string> pieces = SplitLanguageList(indexList);
    std::string result;
    // Every piece but the last was followed by a separator, so its name gets one too. The bound is
    // written as i + 1 < size to avoid subtracting from an unsigned value.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        int row = LeadingNumber(pieces[i]);
        // A number outside the table is dropped together with its separator, so "999; 40" gives
        // just "English".
        if (row >= 0 && row < kOcrLanguageCount) result += table.rows[row][column] + "; ";
    }
    const std::string& last = pieces.back();
    // A list ending in a separator keeps it: "40; " gives "English; ". Without this return the
    // empty piece would be read as 0 and add the name of the first row.
    if (last.empty()) return result;
    int row = LeadingNumber(last);
    // If the last number is out of range, the separator written before it remains: "40; 999" gives
    // "English; ".
    if (row >= 0 && row < kOcrLanguageCount) result += table.rows[row][column];
    return result;
}

// The reverse of IndexListToLanguageText, valid for names written under the same UI language. With
// "eng", "English; Chinese Simplified" gives "40; 24".
std::string LanguageTextToIndexList(const std::string& languageText) {
    const OcrLanguageTable& table = OcrLanguageTableFor(g_strLanguage);
    const int column = OcrLanguageDisplayColumn();
    // Compares the whole name exactly, including case and spaces, and takes the first row that
    // matches.
    auto find = [&](const std::string& name) {
        for (int row = 0; row < kOcrLanguageCount; ++row)
            if (table.rows[row][column] == name) return row;
        return -1;
    };
    std::vector<std::string> pieces = SplitLanguageList(languageText);
    std::string result;
    // An unknown name before the last keeps its place as -1, so "Unknown; English" gives "-1; 40".
    // Converting that back drops the -1, because it fails the range check there.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) result += std::to_string(find(pieces[i])) + "; ";
    int last = find(pieces.back());
    // An unknown last name is left out instead of being written as -1. This also covers the empty
    // piece after a closing separator, so "English; " gives "40; ".
    if (last >= 0) result += std::to_string(last);
    return result;
}
