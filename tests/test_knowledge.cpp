#include "BuiltInList.h"
#include "Knowledge.h"
#include "ScanResult.h"
#include "WordList.h"
#include "platform/WordBreaks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace verbalint {
namespace {

std::string_view CategoryOf(std::string_view entry)
{
    const std::string_view word = WordOfEntry(entry);
    return entry.substr(std::min(entry.size(), word.size() + 1));
}

TEST(Knowledge, EveryEntryAndCategoryHasItsAdvice)
{
    std::set<std::string_view> rowWords;
    for (const builtin::Run& run : builtin::Runs()) {
        for (const builtin::EntryRow& row : run.rows) {
            EXPECT_TRUE(rowWords.insert(row.word).second) << "two rows for " << row.word;
            EXPECT_FALSE(row.suggestion.empty()) << row.word;
        }
    }
    std::set<std::string_view> categories;
    for (const builtin::CategoryRow& row : builtin::CategoryRows()) categories.insert(row.category);

    for (const std::string& entry : BuiltInEntries()) {
        const std::string_view word = WordOfEntry(entry);
        EXPECT_TRUE(rowWords.count(word)) << "no row for " << entry;
        EXPECT_TRUE(categories.count(CategoryOf(entry))) << "no category row for " << entry;
        const Advice advice = AdviceFor(entry);
        EXPECT_FALSE(advice.basis.empty()) << entry;
        EXPECT_FALSE(advice.penalty.empty()) << entry;
        EXPECT_FALSE(advice.rule.empty()) << entry;
        EXPECT_FALSE(advice.suggestion.empty()) << entry;
    }
    EXPECT_EQ(rowWords.size(), BuiltInEntries().size()) << "a row for a word the list does not have";
    EXPECT_EQ(BuiltInCategories().size(), categories.size());
}

TEST(Knowledge, EntriesWithTheirOwnBasisOrCondition)
{
    struct Case {
        std::string entry;
        Severity severity;
        std::string basisHolds;
        std::string penaltyHolds;
        std::string suggestionHolds;
        std::string allowedHolds;
    };
    const Case cases[] = {
        {"中国驰名商标=违禁权威性词语", Severity::High, "《商标法》第十四条第五款", "第五十三条", "删除", ""},
        {"老字号=违禁权威性词语", Severity::High, "第二十八条", "第五十五条", "", "中华老字号"},
        {"机关专供=违禁权威性词语", Severity::Critical, "第九条第（二）项", "第五十七条", "删除", ""},
        {"最新=绝对化用语", Severity::High, "第九条第（三）项", "第五十七条", "新款", "2025年春季新款"},
        {"最好=绝对化用语", Severity::High, "第九条第（三）项", "", "做工扎实", "最好冷藏保存"},
        // True claims of safety and authenticity are lawful: the rule is that
        // they be accurate, not the rule on superlatives or on cosmetics.
        {"正品=虚假或无法判断真伪的夸张性表述词语", Severity::Medium, "第八条第一款", "第五十九条", "属实的可以保留", "授权书"},
        {"安全=化妆品虚假宣传用语", Severity::Medium, "《广告法》第四条", "第五十九条", "写明依据", "安全座椅"},
        {"无毒=化妆品虚假宣传用语", Severity::Medium, "《广告法》第四条", "第五十九条", "GB 4806.7", ""},
        {"改善睡眠=化妆品虚假宣传用语", Severity::High, "第二十八条第二款第（二）项", "第五十五条", "慢回弹记忆棉", "保健食品"},
        {"全网销量第一=严禁使用极限用语", Severity::High, "", "", "好评率XX%（注明平台、时间）", ""},
        {"治疗=疑似医疗用语", Severity::Critical, "第十七条", "第五十八条", "删除", ""},
        {"减肥=化妆品虚假宣传用语", Severity::High, "化妆品监督管理条例", "第六十一条", "", ""},
        {"随时结束=无法确定时限的词语", Severity::Medium, "规范促销行为暂行规定", "", "X月X日", ""},
        {"不会再便宜了=严禁使用激发消费者抢购心理词语", Severity::Medium, "明码标价和禁止价格欺诈规定", "", "", ""},
        {"招财进宝=迷信用语", Severity::High, "第九条第（八）项", "第五十七条", "", ""},
        {"最佳=虚假或无法判断真伪的夸张性表述词语", Severity::Critical, "第九条第（三）项", "", "", "最佳赏味期"},
        // Not in the list: the category's advice, or a generic one.
        {"顶呱呱=绝对化用语", Severity::High, "第九条第（三）项", "第五十七条", "改写", ""},
        {"顶呱呱=店铺自定", Severity::Medium, "第二十八条", "第五十五条", "改写", ""},
        {"顶呱呱", Severity::Medium, "第二十八条", "第五十五条", "改写", ""},
        {"", Severity::Medium, "第二十八条", "第五十五条", "改写", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const Advice advice = AdviceFor(c.entry);
        EXPECT_EQ(advice.severity, c.severity);
        EXPECT_NE(advice.basis.find(c.basisHolds), std::string_view::npos) << advice.basis;
        EXPECT_NE(advice.penalty.find(c.penaltyHolds), std::string_view::npos) << advice.penalty;
        EXPECT_NE(advice.suggestion.find(c.suggestionHolds), std::string_view::npos) << advice.suggestion;
        EXPECT_NE(advice.allowedWhen.find(c.allowedHolds), std::string_view::npos) << advice.allowedWhen;
        EXPECT_FALSE(advice.rule.empty());
    }
}

TEST(Knowledge, SeverityNamesAndLabels)
{
    EXPECT_EQ(SeverityName(Severity::Critical), "critical");
    EXPECT_EQ(SeverityName(Severity::High), "high");
    EXPECT_EQ(SeverityName(Severity::Medium), "medium");
    EXPECT_EQ(SeverityLabel(Severity::Critical), "严重");
    EXPECT_EQ(SeverityLabel(Severity::High), "高");
    EXPECT_EQ(SeverityLabel(Severity::Medium), "中");
}

// A result as the scan reports it, for an entry of the built-in list.
ScanResult ResultFor(const std::string& entry, std::string_view line)
{
    ScanResult result;
    result.entry = entry;
    result.word = WordOfEntry(entry);
    result.category = CategoryOf(entry);
    result.line = line;
    return result;
}

const std::string& EntryOf(std::string_view word)
{
    for (const std::string& entry : BuiltInEntries()) {
        if (WordOfEntry(entry) == word) return entry;
    }
    ADD_FAILURE() << "no entry " << word;
    static const std::string none;
    return none;
}

// True when this system can tell word boundaries (ICU linked on Linux, the
// system's icu.dll on Windows); the boundary rule gives hints only then.
bool SegmenterAnswers()
{
    std::vector<std::size_t> boundaries;
    return platform::OpenWordBreaks()->Find("保护身体", boundaries);
}

TEST(Hints, RulesOnBenignUsesAndNearMisses)
{
    struct Case {
        std::string_view line;
        std::string_view word;
        std::string_view rule;    // empty: no hint
        std::string_view reason;  // the whole reason
    };
    const Case cases[] = {
        // Ordinals and time words.
        {"第一次使用请先充电", "第一", "ordinal", "序数词\"第一次\"，非排名用语"},
        {"收到后第一时间检查外包装", "第一", "ordinal", "序数词\"第一时间\"，非排名用语"},
        {"全网销量第一", "第一", "", ""},
        {"行业第一，品质保证", "第一", "", ""},
        {"不含糊的第一品牌", "第一", "", ""},
        {"第一次买就选行业第一", "第一", "", ""},  // one benign, one not
        // Review language and advice.
        {"唯一的不足是有点吵", "唯一", "review_flaw", "评价中的\"唯一的不足\"，指缺点而非独有"},
        {"唯一指定官方旗舰店", "唯一", "", ""},
        {"最好冷藏保存", "最好", "advice", "建议语气\"最好冷藏\"，非比较用语"},
        {"最好的面料", "最好", "", ""},
        {"最好冷水手洗，不可漂白", "最好", "advice", "建议语气\"最好冷水\"，非比较用语"},
        {"最好常温避光保存", "最好", "advice", "建议语气\"最好常温\"，非比较用语"},
        {"第一，先拆包装；第二，再充电", "第一", "enumeration", "列举中的\"第一，\"，后文接着\"第二\""},
        {"销量第一，第二件半价", "第一", "", ""},
        {"第一，品质保证", "第一", "", ""},
        {"唯一需要注意的是尺码偏小", "唯一", "review_flaw", "评价中的\"唯一需要注意\"，指缺点而非独有"},
        {"最好用的吸尘器", "最好", "", ""},
        // Usage tips.
        {"最佳赏味期：开封后3天内", "最佳", "usage_tip", "使用或保存提示\"最佳赏味期\""},
        {"最佳选择", "最佳", "", ""},
        // A stated date or season.
        {"2024年最新款连衣裙", "最新", "dated", "注明了时间的\"最新款\""},
        {"最新款（2025年秋冬）羊毛大衣", "最新", "dated", "注明了时间的\"最新款\""},
        {"最新款连衣裙", "最新", "", ""},
        {"2024年采用最新技术", "最新", "", ""},
        // Rated limits.
        {"最大承重150kg", "最大", "rated_limit", "规格参数\"最大承重\""},
        {"最高支持1TB", "最高", "rated_limit", "规格参数\"最高支持1TB\""},
        {"感谢您的最大支持", "最大", "", ""},
        {"最低-20℃也能正常启动", "最低", "rated_limit", "规格参数\"最低-20℃\""},
        {"精确到0.01g", "精确", "rated_limit", "规格参数\"精确到0.01g\""},
        {"最低价", "最低", "", ""},
        {"最低3折", "最低", "", ""},
        {"最高可省500元", "最高", "", ""},
        {"最大程度保留营养", "最大", "", ""},
        // Composition labels.
        {"面料成分：100%棉", "100%", "composition", "成分标注\"100%棉\""},
        {"面料：聚酯纤维100%", "100%", "composition", "成分标注\"聚酯纤维100%\""},
        {"100%有效", "100%", "", ""},
        {"100%纯天然", "100%", "", ""},
        // Negation.
        {"不含激素", "激素", "negation", "否定用法\"不含激素\""},
        {"婴儿湿巾，不含酒精、荧光剂、激素", "激素", "negation", "否定用法\"不含酒精、荧光剂、激素\""},
        {"无需担心激素", "激素", "", ""},
        {"含激素，见效快", "激素", "", ""},
        {"本品不能代替药物", "药物", "notice", "规定的提示语\"不能代替药物\""},
        {"纯中药配方，胜过药物", "药物", "", ""},
        // Trademarks and product names.
        {"永久牌自行车", "永久", "trademark", "商标或产品名\"永久牌\""},
        {"万能胶，粘木材金属", "万能", "trademark", "商标或产品名\"万能胶\""},
        {"永久不褪色", "永久", "", ""},
        {"万能神器", "万能", "", ""},
        // Recognised titles.
        {"国家级非物质文化遗产", "国家级", "title", "经认定的称号\"国家级非物质文化遗产\"，需保留认定文件"},
        {"中华老字号，始于1862年", "老字号", "title", "经认定的称号\"中华老字号\"，需保留认定文件"},
        {"国家级品质", "国家级", "", ""},
        {"百年老字号", "老字号", "", ""},
        // Safety equipment, warnings, devices and accounts.
        {"儿童安全座椅，ISOFIX接口", "安全", "safety", "安全设施或安全提示\"安全座椅\""},
        {"骑行请注意安全", "安全", "safety", "安全设施或安全提示\"注意安全\""},
        {"使用时注意防止烫伤", "烫伤", "safety", "安全设施或安全提示\"防止烫伤\""},
        {"激活码在包装盒内侧", "激活", "device", "设备或账号用语\"激活码\"，与功效无关"},
        {"首次使用请先进行电池激活", "激活", "device", "设备或账号用语\"电池激活\"，与功效无关"},
        {"床垫很软，睡着有安全感", "安全", "safety", "安全设施或安全提示\"安全感\""},
        {"温和安全无刺激", "安全", "", ""},
        {"安全无副作用", "安全", "", ""},
        {"快速修复烫伤", "烫伤", "", ""},
        {"烫伤膏，一抹就好", "烫伤", "", ""},
        {"激活细胞活力", "激活", "", ""},
        {"深层激活肌肤", "激活", "", ""},
        // The longest text of a rule's list wins over a shorter one with the
        // same first or last characters, and texts of one byte count too.
        {"唯一不满意的是声音大", "唯一", "review_flaw", "评价中的\"唯一不满意\"，指缺点而非独有"},
        {"第一:拆包装;第二:充电", "第一", "enumeration", "列举中的\"第一:\"，后文接着\"第二\""},
        {"不添加任何激素", "激素", "negation", "否定用法\"不添加任何激素\""},
        {"不含酒精/激素", "激素", "negation", "否定用法\"不含酒精/激素\""},
    };
    HintFinder finder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        const std::optional<Hint> hint = finder.Find(ResultFor(EntryOf(c.word), c.line));
        if (c.rule.empty()) {
            EXPECT_FALSE(hint) << hint->rule << " " << hint->reason;
        } else {
            ASSERT_TRUE(hint);
            EXPECT_EQ(hint->rule, c.rule);
            EXPECT_EQ(hint->reason, c.reason);
        }
    }
}

// Word boundaries come from the system's segmenter; where it has none (wine
// has no icu.dll) the rule gives no hint and the others give theirs.
TEST(Hints, WordBoundaryFollowsTheSegmenter)
{
    struct Case {
        std::string_view line;
        std::string_view word;
        std::string_view reason;  // empty: never hinted
    };
    const Case cases[] = {
        {"保护身体免受碰撞", "护身", "词语跨词边界：\"保护身体\"中的\"护身\"不成词"},
        {"充满流行气息的印花T恤", "行气", "词语跨词边界：\"流行气息\"中的\"行气\"不成词"},
        {"随身佩戴护身符", "护身", ""},
        {"增强免疫力", "增强免疫力", ""},
        {"理气活血", "理气", ""},
    };
    const bool answers = SegmenterAnswers();
    HintFinder finder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        const std::optional<Hint> hint = finder.Find(ResultFor(EntryOf(c.word), c.line));
        if (c.reason.empty() || !answers) {
            EXPECT_FALSE(hint) << hint->reason;
        } else {
            ASSERT_TRUE(hint);
            EXPECT_EQ(hint->rule, "word_boundary");
            EXPECT_EQ(hint->reason, c.reason);
        }
    }
}

TEST(Hints, OddInputGivesNoHint)
{
    HintFinder finder;
    ScanResult result = ResultFor(EntryOf("第一"), "");
    EXPECT_FALSE(finder.Find(result));
    result.word = "";
    result.line = "第一次";
    EXPECT_FALSE(finder.Find(result));
    // A word the line does not hold literally (the entry's word carries a note).
    EXPECT_FALSE(finder.Find(ResultFor(EntryOf("治愈（治愈系除外）"), "治愈系电影")));
    // Broken UTF-8 and U+FFFD around the word.
    const std::string broken = std::string("\xE4\xB8") + "第一次\xFF" + "保护身体\xE8";
    EXPECT_EQ(finder.Find(ResultFor(EntryOf("第一"), broken))->rule, "ordinal");
    finder.Find(ResultFor(EntryOf("护身"), broken));
    // A finder moved from keeps working in its new place.
    HintFinder moved = std::move(finder);
    EXPECT_TRUE(moved.Find(ResultFor(EntryOf("第一"), "第一步")));
}

// A result from the scan says in which columns its word lies; the finder
// finds their bytes by counting characters, in long steps through long
// lines. Each occurrence must be found where it is, however far along the
// line and whatever mix of one- and three-byte characters comes before.
TEST(Hints, OccurrencesAreFoundByTheirColumns)
{
    const std::string word = "第一";
    const std::string entry = EntryOf(word);
    for (const std::string& before : {std::string("a"), std::string("好"), std::string("ab好")}) {
        for (const std::size_t repeat : {0u, 3u, 7u, 21u, 22u, 40u, 70u}) {
            std::string line;
            for (std::size_t i = 0; i < repeat; ++i) line += before;
            const auto column = [&line] {
                std::uint32_t chars = 1;
                for (const char c : line) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                return chars;
            };
            std::vector<std::uint32_t> columns = {column()};
            line += "第一次，";
            for (std::size_t i = 0; i < repeat; ++i) line += before;
            columns.push_back(column());
            line += "第一步";
            SCOPED_TRACE(line);
            ScanResult result = ResultFor(entry, line);
            HintFinder finder;
            const std::optional<Hint> found = finder.Find(result);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->reason, "序数词\"第一次\"，非排名用语");
            result.columns = columns;
            const std::optional<Hint> byColumns = finder.Find(result);
            ASSERT_TRUE(byColumns);
            EXPECT_EQ(byColumns->reason, found->reason);
            // One column off, and the word is not there: no hint.
            for (std::uint32_t& c : columns) ++c;
            result.columns = columns;
            EXPECT_FALSE(finder.Find(result));
        }
    }
}

// Listing lines kept for the final check: benign uses that the rules should
// recognise, and real violations that they must never excuse. Each line is
// checked for every entry whose word it holds, as the scan reports them.
TEST(Hints, ListingLinesHintMostBenignUsesAndNoViolation)
{
    const char* const benign[] = {
        "第一次使用请先充电8小时",
        "第一步：取出主机，撕下保护膜",
        "收到货请第一时间检查外包装",
        "2024年最新款连衣裙",
        "2025年春季最新款卫衣，宽松版型",
        "最新款（2025年秋冬）羊毛大衣",
        "最佳赏味期：开封后3天内",
        "最佳饮用温度4-8℃",
        "面料成分：100%棉",
        "100%桑蚕丝睡衣套装",
        "面料：聚酯纤维100%",
        "最大承重150kg",
        "最高支持1TB存储卡",
        "最低温度-20℃",
        "最大功率2000W",
        "精确到0.01g的厨房秤",
        "最大容量5L，适合一家四口",
        "最高转速3000rpm",
        "不含激素",
        "不添加防腐剂、激素和香精",
        "婴儿湿巾，不含酒精、荧光剂、激素",
        "无激素、无抗生素的散养土鸡蛋",
        "本品不能代替药物",
        "保护身体免受碰撞",
        "充满流行气息的印花T恤",
        "国家级非物质文化遗产",
        "中华老字号，始于1862年",
        "永久牌自行车，经典二八大杠",
        "万能胶，可粘木材、金属、陶瓷",
        "数字万能表，测量电压电流",
        "开封后最好冷藏保存",
        "建议最好先试穿再拆吊牌",
        "洗涤建议：最好手洗，阴干",
        "第一眼就喜欢上了这个颜色",
        "唯一的不足是包装有点简陋",
        "儿童安全座椅，ISOFIX接口",
        "使用时注意防止烫伤",
        "激活码在包装盒内侧",
    };
    const char* const violations[] = {
        "全网销量第一", "行业第一，品质保证", "采用最新技术", "最好的面料，穿着舒适", "100%有效，无效退款",
        "不含糊的第一品牌", "增强免疫力，预防感冒", "本品可治疗失眠", "国家级产品", "最高级的享受",
        "最佳选择", "最低价，全网最便宜", "佩戴护身符，逢凶化吉", "最新款连衣裙上市", "秒杀价仅限今天",
        "顶级工艺，奢侈享受", "独家配方，绝对正品", "万能神器，什么都能做", "唯一指定官方旗舰店",
        "最高可省500元", "最大程度保留营养", "抗菌率高达99%", "消炎止痛，活血化瘀", "招财进宝，旺财转运",
        "中国驰名商标", "老字号品质", "2024年最新技术", "销量第一名", "全国第一家", "最好用的吸尘器",
        "100%纯天然", "含激素，见效快", "理气安神，改善睡眠", "美白速效，7天见效",
        "温和安全无刺激", "快速修复烫伤", "激活细胞活力",
    };

    HintFinder finder;
    const auto resultsOf = [&](std::string_view line) {
        std::vector<std::optional<Hint>> hints;
        for (const std::string& entry : BuiltInEntries()) {
            const std::string_view word = WordOfEntry(entry);
            if (!word.empty() && line.find(word) != std::string_view::npos) {
                hints.push_back(finder.Find(ResultFor(entry, line)));
            }
        }
        return hints;
    };

    int benignResults = 0;
    int hinted = 0;
    for (const char* line : benign) {
        const auto hints = resultsOf(line);
        EXPECT_FALSE(hints.empty()) << line << " has no result";
        for (const auto& hint : hints) {
            ++benignResults;
            hinted += hint.has_value() ? 1 : 0;
        }
    }
    for (const char* line : violations) {
        const auto hints = resultsOf(line);
        EXPECT_FALSE(hints.empty()) << line << " has no result";
        for (const auto& hint : hints) EXPECT_FALSE(hint) << line << ": " << hint->reason;
    }
    EXPECT_GE(hinted * 10, benignResults * 7) << hinted << " of " << benignResults << " benign results hinted";
    std::printf("listing lines: %d of %d benign results hinted\n", hinted, benignResults);
}

}  // namespace
}  // namespace verbalint
