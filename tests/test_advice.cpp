// The advice as a copywriter uses it: each suggestion put in place of its
// word in a line of the kind it is for, the supplement list on ordinary
// listing lines and on the review corpus, the longest-only option, and the
// advice of a shop's own words.
#include "Checker.h"
#include "formats/Readers.h"
#include "Knowledge.h"
#include "Supplement.h"
#include "TestSupport.h"
#include "UserLists.h"
#include "WordList.h"
#include "platform/WordBreaks.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace verbalint {
namespace {

// The text between the first pair of quotes after at, ASCII or “”.
std::optional<std::string> QuotedAfter(std::string_view text, std::size_t at)
{
    // The scan goes byte by byte without splitting characters: “ begins with a lead byte and an
    // ASCII quote is a single byte, so neither can match inside another UTF-8 character. Whichever
    // opening quote comes first decides which closing quote is looked for. With at beyond the end
    // the loop does not run and the result is nullopt.
    for (std::size_t i = at; i < text.size(); ++i) {
        if (text[i] == '"') {
            const std::size_t end = text.find('"', i + 1);
            // An opening quote with no partner ends the search, so a later pair of the other style
            // is not tried.
            if (end == std::string_view::npos) return std::nullopt;
            return std::string(text.substr(i + 1, end - i - 1));
        }
        if (text.substr(i).starts_with("“")) {
            // “ takes three bytes, so the text begins at i + 3. In 改为“品牌” the quote stands at byte
            // 6, the text runs from 9 up to the ” at 15, and 品牌 is returned.
            const std::size_t from = i + std::string_view("“").size();
            const std::size_t end = text.find("”", from);
            if (end == std::string_view::npos) return std::nullopt;
            return std::string(text.substr(from, end - from));
        }
    }
    return std::nullopt;
}

// Punctuation that ends a clause.
bool IsClauseMark(std::string_view text)
{
    // The marks are compared with the start of text, so callers pass the rest of the line from the
    // position in question. The list leaves out 、 and the full stop ".", so an enumeration stays
    // one clause and NO.1 or GB 4806.5 is not cut in two. Empty text matches no mark.
    for (const std::string_view mark : {"，", "。", "；", "！", "？", ",", ";", "!"}) {
        if (text.starts_with(mark)) return true;
    }
    return false;
}

// Takes out the clause around byte at together with one neighbouring mark, so that no doubled or
// dangling comma stays. In 坚持使用，7天见效 the word 天见效 is at byte 16: begin moves back to 15, just
// after the comma, end reaches the end of the line, and then begin steps to 12 to take the comma
// too, leaving 坚持使用.
std::string DeleteClause(const std::string& line, std::size_t at)
{
    std::size_t begin = at;
    // Walks back a whole character at a time, passing over continuation bytes (10xxxxxx), because
    // a mark can be recognised only from its first byte. It stops with begin just after the
    // nearest mark, or at 0 when the clause opens the line.
    while (begin > 0) {
        std::size_t previous = begin - 1;
        while (previous > 0 && (static_cast<unsigned char>(line[previous]) & 0xC0) == 0x80) --previous;
        if (IsClauseMark(std::string_view(line).substr(previous))) break;
        begin = previous;
    }
    // Forward, single bytes will do: a continuation byte matches no mark, so the loop can stop
    // only at the first byte of one or at the end of the line.
    std::size_t end = at;
    while (end < line.size() && !IsClauseMark(std::string_view(line).substr(end))) ++end;
    // The clause goes with the mark after it, or, at the end, the one before.
    if (end < line.size()) {
        // The mark may be one byte (",") or three ("，"), so its continuation bytes are skipped as
        // well. Stopping after the first byte would leave broken UTF-8 at the start of the
        // remainder.
        std::size_t after = end + 1;
        while (after < line.size() && (static_cast<unsigned char>(line[after]) & 0xC0) == 0x80) ++after;
        end = after;
    } else if (begin > 0) {
        // The last clause has no mark after it, so the one before goes. When the clause is the
        // whole line, begin is 0, neither branch runs and the result is empty, as the case 去黑头立竿见影
        // expects.
        std::size_t previous = begin - 1;
        while (previous > 0 && (static_cast<unsigned char>(line[previous]) & 0xC0) == 0x80) --previous;
        begin = previous;
    }
    // A clause in the middle loses the mark after it and keeps the one before, so its neighbours
    // stay separated by exactly one mark.
    return line.substr(0, begin) + line.substr(end);
}

// The line as a copywriter rewrites it by the suggestion's first advice:
// "删去含“X”的…" takes out the clause, "删去“X”" the text X, "改为“R”" or a
// list of alternatives ("佳选、好选择") puts the first in the word's place.
// Nothing for advice that asks for facts to be written (写明, 改写为…).
std::optional<std::string> Apply(const std::string& line, const std::string& word, std::string_view suggestion)
{
    // The first occurrence is the one rewritten; any later one stays in the line. A word that the
    // line does not hold gives nullopt, which sends ExpectRewrite to its looser checks.
    const std::size_t at = line.find(word);
    if (at == std::string::npos) return std::nullopt;
    // This test has to come before the one for 删去, since 删去含 begins with those characters too and
    // would otherwise lose just the quoted text instead of the clause.
    if (suggestion.starts_with("删去含")) return DeleteClause(line, at);
    if (suggestion.starts_with("删去")) {
        const std::optional<std::string> gone = QuotedAfter(suggestion, 0);
        if (!gone) return std::nullopt;
        std::string out = line;
        // The quoted text need not equal the word: it may be a part of it or run on past its end.
        // It must begin inside the word, though, which is why a match at or after at + word.size()
        // is refused; that one belongs to some other place in the line.
        const std::size_t from = out.find(*gone, at);
        if (from == std::string::npos || from >= at + word.size()) return std::nullopt;
        out.erase(from, gone->size());
        return out;
    }
    std::string replacement;
    if (suggestion.starts_with("改为")) {
        // The first quoted alternative is taken and further ones are ignored. Advice that begins
        // with 改为 but quotes nothing gives no ready text, hence nullopt.
        const std::optional<std::string> to = QuotedAfter(suggestion, 0);
        if (!to) return std::nullopt;
        replacement = *to;
    } else {
        // Suggestions with these openings are instructions to the writer, not text for the line.
        // Without this check the instruction itself would be pasted in where the word stood. 改写
        // needs its own item because starts_with("写") does not match it.
        for (const std::string_view prefix : {"写", "改写", "属实", "删除"}) {
            if (suggestion.starts_with(prefix)) return std::nullopt;
        }
        // find gives npos when a stop is absent, and npos is the largest std::size_t, so the
        // minimum ignores it. 佳选、好选择 stops at byte 6 and yields 佳选, which turns 送礼首选 into 送礼佳选; a
        // suggestion without any stop is used whole.
        std::size_t end = suggestion.size();
        for (const std::string_view stop : {"、", "；", "（", "(", "，"}) end = std::min(end, suggestion.find(stop));
        replacement = std::string(suggestion.substr(0, end));
    }
    return line.substr(0, at) + replacement + line.substr(at + word.size());
}

// Gives a copy of the first entry whose whole word equals word, not one that merely contains it.
// An unknown word gives an empty string, which ExpectRewrite reports as a failure, so a typing
// error in a table cannot pass unnoticed.
std::string BuiltInEntryOf(const std::string& word)
{
    for (const std::string& entry : BuiltInEntries()) {
        if (WordOfEntry(entry) == word) return entry;
    }
    return {};
}

// One case of the tables. after is compared byte for byte when the suggestion can be applied
// mechanically, so punctuation counts; otherwise it is a model rewrite that has to meet the looser
// conditions in ExpectRewrite.
struct Rewrite {
    const char* line;
    // Must be the entry's word in full, as it is also the key for the lookup and the coverage
    // check. For 治愈（治愈系除外） that includes the bracket, so the line does not contain it and Apply
    // returns nothing for that case.
    const char* word;
    const char* after;  // the line as the suggestion has it written
};

// Checks one case in one of two ways. If Apply can carry out the suggestion, its output must be
// exactly after. If not, after is tested for what the advice demands: the word gone and the last
// example present.
void ExpectRewrite(const Rewrite& c, const std::string& entry)
{
    SCOPED_TRACE(std::string(c.line) + " / " + c.word);
    // An ASSERT leaves just this function, so the caller's loop goes on with its next case.
    ASSERT_FALSE(entry.empty());
    const Advice advice = AdviceFor(entry);
    const std::optional<std::string> applied = Apply(c.line, c.word, advice.suggestion);
    if (applied) {
        EXPECT_EQ(*applied, c.after) << advice.suggestion;
    } else {
        // Advice to write the facts: the rewrite drops the word (unless the
        // advice is to keep a true claim and show its proof) and shows the
        // suggestion's last example.
        if (!advice.suggestion.starts_with("属实")) {
            // Advice that starts with 属实 lets a proven claim stand, so the word may stay:
            // 正品保证（品牌授权书编号XX） still holds 正品 and could not pass here under any other opening.
            EXPECT_EQ(std::string(c.after).find(c.word), std::string::npos) << advice.suggestion;
        }
        // Without 如 the advice names no example, and the absence of the word is all that is
        // checked.
        const std::size_t example = advice.suggestion.find("如");
        if (example != std::string_view::npos) {
            // The examples of that piece of advice, up to the next one.
            const std::string_view examples = advice.suggestion.substr(0, advice.suggestion.find("；", example));
            std::optional<std::string> shown;
            // Goes through the quoted texts and keeps the last. The + 1 moves past an ASCII
            // closing quote, which would otherwise be taken for the next opening one. With ” it
            // lands inside that character's three bytes, which is harmless, since QuotedAfter
            // matches nothing on a continuation byte.
            for (std::size_t from = example; from < examples.size();) {
                const std::optional<std::string> next = QuotedAfter(examples, from);
                if (!next) break;
                shown = next;
                from = examples.find(*next, from) + next->size() + 1;
            }
            // An example with X in it is a template whose blanks the copywriter fills in, so its
            // literal text cannot be required of the finished line.
            if (shown && shown->find('X') == std::string::npos && shown->find("XX") == std::string::npos) {
                // The example has to appear somewhere in the rewritten line, not at the word's
                // position, because a line that states facts may be arranged differently.
                EXPECT_NE(std::string(c.after).find(*shown), std::string::npos) << advice.suggestion;
            }
        }
    }
}

// Suggestions that were rewritten to read right where the word stood.
const Rewrite kRewrittenCases[] = {
    {"绝对正品，假一赔十", "绝对", "正品，假一赔十"},
    {"绝对不会起球", "绝对", "不会起球"},
    {"送礼首选，包装精美", "首选", "送礼佳选，包装精美"},
    {"国际名牌", "名牌", "国际品牌"},
    {"品质优秀", "优秀", "品质良好"},
    {"史无前例的优惠力度", "史无前例", "少有的优惠力度"},
    {"世界级工艺", "世界级", "国际水准工艺"},
    {"唯一授权店铺", "唯一", "授权店铺"},
    {"首个获得专利的品牌", "首个", "获得专利的品牌"},
    {"首家体验店", "首家", "体验店"},
    {"全国首家体验店", "全国首家", "体验店"},
    {"最新款羊毛大衣", "最新", "新款羊毛大衣"},
    {"最高支持1TB扩展", "最高", "支持1TB扩展"},
    {"最大承重150kg", "最大", "承重150kg"},
    {"全场最低99元", "最低", "全场活动价99元（6月1日至6月18日）"},
    {"最好的面料", "最好", "面料柔软，做工扎实"},
    {"精确称重", "精确", "精准称重"},
    {"100%有效", "100%", "有效"},
    {"百分百满意", "百分百", "满意"},
    {"永久保修", "永久", "3年质保"},
    {"极致体验", "极致", "出色体验"},
    {"电商专供款", "专供", "电商渠道定制款"},
    {"随身佩戴护身符", "护身", "随身佩戴的饰品"},
    {"助眠枕头", "助眠", "枕头"},
    {"安神香薰", "安神", "香薰"},
    {"有效杀灭细菌，放心使用", "细菌", "放心使用"},
    {"抑制真菌，脚部清爽", "真菌", "脚部清爽"},
    {"坚持使用，7天见效", "天见效", "坚持使用"},
    {"坚持使用，周期见效", "周期见效", "坚持使用"},
    {"儿童水杯，安全无毒", "安全", "儿童水杯，经国家玻璃质量监督检验中心检测，符合GB 4806.5"},
    {"儿童水杯，无毒", "无毒", "儿童水杯，符合GB 4806.7"},
    {"正品保证", "正品", "正品保证（品牌授权书编号XX）"},
    {"记忆棉枕头，改善睡眠", "改善睡眠", "记忆棉枕头"},
    {"记忆棉枕头，促进睡眠", "促进睡眠", "记忆棉枕头"},
    {"舒眠枕", "舒眠", "舒适枕"},
    {"瘦身连衣裙", "瘦身", "显瘦连衣裙"},
};

// The words of this table also count towards the coverage check in the next test, so removing a
// row here makes that test fail unless the word gets a line there.
TEST(Advice, RewrittenSuggestionsReadRightInTheirLines)
{
    // The lookup is in the built-in list alone; a supplement word put in this table would fail as
    // an empty entry.
    for (const Rewrite& c : kRewrittenCases) ExpectRewrite(c, BuiltInEntryOf(c.word));
}

// Works in both directions: a row whose word has left the built-in list fails in ExpectRewrite,
// and an entry without a row fails in the loop at the end. Adding a built-in word therefore means
// adding a line for it here or in kRewrittenCases.
TEST(Advice, EveryBuiltInSuggestionReadsRightInALine)
{
    // The entries not in the table above, in the order of the built-in list.
    const Rewrite cases[] = {
        // 虚假或无法判断真伪的夸张性表述词语
        {"国家级品质，放心选购", "国家级", "放心选购"},
        {"最高级面料，亲肤透气", "最高级", "高规格面料，亲肤透气"},
        // 严禁使用极限用语
        {"销量第一，值得信赖", "第一", "值得信赖"},
        {"顶级面料，亲肤柔软", "顶级", "高品质面料，亲肤柔软"},
        {"国家级产品，品质保证", "国家级产品", "品质保证"},
        {"填补国内空白的专利技术", "填补国内空白", "专利技术（专利号见详情页）"},
        {"独家配方，温和不刺激", "独家", "自有配方，温和不刺激"},
        {"采用最先进的降噪技术", "最先进", "采用先进的降噪技术"},
        {"国货第一品牌", "第一品牌", "国货知名品牌"},
        {"金牌服务，售后无忧", "金牌", "优质服务，售后无忧"},
        {"全网销量第一，回购率高", "全网销量第一", "好评率XX%，回购率高"},
        {"全球首发，限量发售", "全球首发", "新品上市，限量发售"},
        {"全网首发，限时优惠", "全网首发", "新品上市，限时优惠"},
        {"世界领先的降噪技术", "世界领先", "成熟的降噪技术"},
        {"顶级工艺，匠心打造", "顶级工艺", "精湛工艺，匠心打造"},
        {"王牌产品，回购率高", "王牌", "主打产品，回购率高"},
        {"销量冠军，品质保证", "销量冠军", "月销XX件，品质保证"},
        {"热销NO1爆款", "NO1", "热销爆款"},
        {"好评NO.1的保温杯", "NO.1", "好评多的保温杯"},
        {"类目Top1，品质保证", "Top1", "品质保证"},
        {"品牌掌门人亲自推荐", "掌门人", "品牌创始人亲自推荐"},
        {"行业领袖品牌", "领袖品牌", "行业知名品牌"},
        {"独一无二的设计", "独一无二", "个性的设计"},
        {"绝无仅有的好价", "绝无仅有", "少见的好价"},
        {"万能清洁膏，一擦就净", "万能", "多用途清洁膏，一擦就净"},
        // 绝对化用语
        {"最具性价比的投影仪", "最具", "颇具性价比的投影仪"},
        {"价格最便宜，欢迎比价", "最便宜", "价格实惠，欢迎比价"},
        {"最大程度锁住水分", "最大程度", "有效锁住水分"},
        {"采用最新技术，续航更久", "最新技术", "采用新技术，续航更久"},
        {"最先进科学配方，温和不刺激", "最先进科学", "科学配方，温和不刺激"},
        {"音效最佳，沉浸观影", "最佳", "音效出色，沉浸观影"},
        {"最新科学配方，温和不刺激", "最新科学", "科学配方，温和不刺激"},
        {"采用最先进加工工艺", "最先进加工工艺", "采用先进加工工艺"},
        {"今年最时尚的配色", "最时尚", "今年时尚的配色"},
        {"店铺最受欢迎的款式", "最受欢迎", "店铺受欢迎的款式"},
        {"国内最先使用该工艺", "最先", "国内较早使用该工艺"},
        // 无法考证的词语
        {"质量好，绝对值得买", "绝对值", "质量好，值得买"},
        {"大牌同款，平价入手", "大牌", "知名品牌同款，平价入手"},
        {"这个价格超赚，赶紧囤", "超赚", "这个价格划算，赶紧囤"},
        {"领导品牌，品质保证", "领导品牌", "知名品牌，品质保证"},
        {"领先上市，抢先体验", "领先上市", "新品上市，抢先体验"},
        {"巨星同款墨镜", "巨星", "知名艺人同款墨镜"},
        {"著名品牌，值得信赖", "著名", "知名品牌，值得信赖"},
        {"奢侈质感，轻奢设计", "奢侈", "精致质感，轻奢设计"},
        {"世界十大品牌，品质保证", "世界十大品牌", "品质保证"},
        {"全国十大品牌，品质保证", "全国十大品牌", "品质保证"},
        // 虚假或无法判断真伪的夸张性表述词语
        {"国际品质，国货价格", "国际品质", "品质可靠，国货价格"},
        {"高档礼盒，送礼有面", "高档", "精致礼盒，送礼有面"},
        // 无法确定时限的词语
        {"随时结束，抓紧下单", "随时结束", "活动时间：X月X日至X月X日，抓紧下单"},
        {"仅此一次的优惠", "仅此一次", "本期活动的优惠"},
        {"随时涨价，抓紧下单", "随时涨价", "活动价截至X月X日，抓紧下单"},
        {"马上降价，先收藏", "马上降价", "X月X日起调整为XX元，先收藏"},
        {"最后一波，抓紧下单", "最后一波", "本期活动截至X月X日，抓紧下单"},
        // 违禁权威性词语
        {"领导人推荐的高山绿茶", "领导人推荐", "高山绿茶"},
        {"机关推荐，品质可靠", "机关推荐", "品质可靠"},
        {"机关专供高山茶", "机关专供", "高山茶"},
        {"特供白酒，限量供应", "特供", "白酒，限量供应"},
        {"国家机关工作人员都在用", "国家机关工作", "上班族都在用"},
        {"百年老字号，传承手艺", "老字号", "传承手艺"},
        {"中国驰名商标，品质保证", "中国驰名商标", "品质保证"},
        // 严禁使用疑似欺骗消费者的词语
        {"恭喜获奖，点击领取", "恭喜获奖", "抽奖规则见详情页"},
        {"全民免单，限时参与", "全民免单", "满99元抽10人免单，规则见详情页"},
        {"点击有惊喜，领券更优惠", "点击有惊喜", "点击查看活动详情，领券更优惠"},
        {"点击获取优惠券", "点击获取", "点击查看优惠券"},
        {"点击试穿，多色可选", "点击试穿", "查看上身效果，多色可选"},
        {"下单即可领取奖品", "领取奖品", "下单即可领取赠品"},
        {"非转基因更安全，放心食用", "非转基因更安全", "非转基因，放心食用"},
        // 严禁使用激发消费者抢购心理词语
        {"限时秒杀，前100名", "秒杀", "限时特价，前100名"},
        {"全网抢爆，补货中", "抢爆", "全网热销，补货中"},
        {"再不抢就没了，仅剩200件", "再不抢就没了", "库存有限，仅剩200件"},
        {"不会再便宜了，闭眼入", "不会再便宜了", "活动价截至X月X日，闭眼入"},
        {"错过就没机会了，欢迎选购", "错过就没机会了", "本期活动截至X月X日，欢迎选购"},
        {"万人疯抢的爆款", "万人疯抢", "热销的爆款"},
        {"抢疯了，补货中", "抢疯了", "热销，补货中"},
        // 迷信用语
        {"貔貅手链，戴上带来好运气", "带来好运气", "貔貅手链，戴上寓意美好"},
        {"紫水晶，增强第六感", "增强第六感", "紫水晶"},
        {"黑曜石手串，化解小人", "化解小人", "黑曜石手串"},
        {"貔貅手链，增加事业运", "增加事业运", "貔貅手链，寓意事业顺利"},
        {"开业摆件，招财进宝", "招财进宝", "开业摆件，寓意吉祥"},
        {"葫芦挂件，健康富贵", "健康富贵", "葫芦挂件，寓意吉祥"},
        {"转运珠，提升运气", "提升运气", "转运珠"},
        {"文昌塔摆件，有助事业", "有助事业", "文昌塔摆件"},
        {"能量手环，平衡正负能量", "平衡正负能量", "能量手环"},
        {"香薰蜡烛，消除精神压力", "消除精神压力", "香薰蜡烛，放松心情"},
        {"风水摆件，调和气压", "调和气压", "风水摆件"},
        {"桃木剑挂件，逢凶化吉", "逢凶化吉", "桃木剑挂件"},
        {"红绳手链，时来运转", "时来运转", "红绳手链，寓意美好"},
        {"貔貅摆件，万事亨通", "万事亨通", "貔貅摆件，寓意吉祥"},
        {"招财猫摆件，旺人", "旺人", "招财猫摆件"},
        {"金蟾摆件，旺财", "旺财", "金蟾摆件，寓意吉祥"},
        {"五帝钱挂件，助吉避凶", "助吉避凶", "五帝钱挂件"},
        {"聚宝盆摆件，转富招福", "转富招福", "聚宝盆摆件"},
        // 疑似医疗用语
        {"红糖姜茶，全面调整人体内分泌平衡", "全面调整人体内分泌平衡", "红糖姜茶"},
        {"蜂胶软糖，增强免疫力", "增强免疫力", "蜂胶软糖"},
        {"益生菌粉，提高免疫力", "提高免疫力", "益生菌粉"},
        {"薰衣草枕头，告别失眠", "失眠", "薰衣草枕头"},
        {"黑枸杞茶，滋阴补阳", "滋阴补阳", "黑枸杞茶"},
        {"玛卡片，壮阳", "壮阳", "玛卡片"},
        {"芦荟胶，消炎", "消炎", "芦荟胶"},
        {"酵素饮，可促进新陈代谢", "可促进新陈代谢", "酵素饮"},
        {"修护精华，减少红血丝", "减少红血丝", "修护精华，肤感舒适"},
        {"精华液，产生优化细胞结构", "产生优化细胞结构", "精华液"},
        {"面霜，修复受损肌肤", "修复受损肌肤", "面霜，滋润"},
        {"坚持泡脚，治愈失眠", "治愈（治愈系除外）", "坚持泡脚"},
        {"金银花露，抗炎", "抗炎", "金银花露"},
        {"艾草足浴包，活血", "活血", "艾草足浴包"},
        {"绿豆汤，解毒", "解毒", "绿豆汤"},
        {"抗敏修护霜，敏感肌可用", "抗敏", "温和修护霜，敏感肌可用"},
        {"脱敏牙膏，清新口气", "脱敏", "温和牙膏，清新口气"},
        // 化妆品虚假宣传用语
        {"代餐奶昔，减肥", "减肥", "代餐奶昔，每瓶热量120千卡"},
        // 疑似医疗用语
        {"凉茶，清热解毒", "清热解毒", "凉茶"},
        {"红豆薏米茶，清热袪湿", "清热袪湿", "红豆薏米茶"},
        {"远红外护膝，治疗关节疼痛", "治疗", "远红外护膝"},
        {"洗衣液，深层除菌", "除菌", "洗衣液，深层清洁"},
        {"洗碗机，高温杀菌", "杀菌", "洗碗机，高温清洁"},
        {"抗菌砧板，双面可用", "抗菌", "易清洁砧板，双面可用"},
        {"餐具高温灭菌", "灭菌", "餐具高温清洁"},
        {"鞋垫，防菌透气", "防菌", "鞋垫，干爽透气"},
        {"筷子，高温消毒", "消毒", "筷子，高温清洁"},
        {"果蔬纤维粉，排毒养颜", "排毒", "果蔬纤维粉"},
        {"防敏面霜，换季可用", "防敏", "温和面霜，换季可用"},
        {"柔敏精华，敏感肌适用", "柔敏", "温和精华，敏感肌适用"},
        {"舒敏修护喷雾", "舒敏", "温和修护喷雾"},
        {"缓敏乳液，质地清爽", "缓敏", "温和乳液，质地清爽"},
        {"褪敏面膜，补水保湿", "褪敏", "温和面膜，补水保湿"},
        {"面霜，改善敏感肌肤", "改善敏感肌肤", "面霜，适合敏感肌使用"},
        {"蜂蜜，改善过敏现象", "改善过敏现象", "蜂蜜"},
        {"精华，降低肌肤敏感度", "降低肌肤敏感度", "精华，温和配方"},
        {"芦荟胶，镇定肌肤", "镇定", "芦荟胶，舒缓肌肤"},
        {"面膜，镇静肌肤", "镇静", "面膜，舒缓肌肤"},
        {"陈皮茶，理气", "理气", "陈皮茶"},
        {"玫瑰花茶，行气", "行气", "玫瑰花茶"},
        {"蛋白粉，生肌肉", "生肌肉", "蛋白粉"},
        {"阿胶糕，补血", "补血", "阿胶糕"},
        {"核桃粉，养脑", "养脑", "核桃粉"},
        {"黄芪茶，益气", "益气", "黄芪茶"},
        {"丹参茶，通脉", "通脉", "丹参茶"},
        {"山楂茶，缓解胃胀蠕动", "胃胀蠕动", "山楂茶"},
        {"玉米须茶，利尿", "利尿", "玉米须茶"},
        {"姜茶，驱寒解毒", "驱寒解毒", "姜茶"},
        {"大豆异黄酮，调节内分泌", "调节内分泌", "大豆异黄酮"},
        {"蜂王浆，延缓更年期", "延缓更年期", "蜂王浆"},
        {"黑豆茶，补肾", "补肾", "黑豆茶"},
        {"艾草贴，祛风散寒", "祛风", "艾草贴"},
        {"洗发水，生发", "生发", "洗发水，清洁头皮"},
        {"西兰花粉，防癌", "防癌", "西兰花粉"},
        {"灵芝孢子粉，抗癌", "抗癌", "灵芝孢子粉"},
        {"精油，祛疤", "祛疤", "精油"},
        {"芹菜汁，降血压", "降血压", "芹菜汁"},
        {"罗布麻茶，防治高血压", "防治高血压", "罗布麻茶"},
        {"玫瑰花茶，改善内分泌", "改善内分泌", "玫瑰花茶"},
        {"月见草油，平衡荷尔蒙", "平衡荷尔蒙", "月见草油"},
        {"暖宫贴，防止卵巢及子宫的功能紊乱", "防止卵巢及子宫的功能紊乱", "暖宫贴"},
        {"果蔬酵素，去除体内毒素", "去除体内毒素", "果蔬酵素"},
        {"海藻粉，吸附铅汞", "吸附铅汞", "海藻粉"},
        {"鞋垫，吸汗除湿", "除湿", "鞋垫，吸汗干爽"},
        {"秋梨膏，润燥", "润燥", "秋梨膏，滋润"},
        {"止汗露，治疗腋臭", "治疗腋臭", "止汗露"},
        {"沐浴露，治疗体臭", "治疗体臭", "沐浴露"},
        {"私处护理液，治疗阴臭", "治疗阴臭", "私处护理液"},
        {"美容治疗仪，居家使用", "美容治疗", "美容护理仪，居家使用"},
        {"精华，消除斑点", "消除斑点", "精华，提亮肤色"},
        {"斑立净面霜，30g", "斑立净", "面霜，30g"},
        {"面霜，无斑透亮", "无斑", "面霜，肤色均匀透亮"},
        {"生姜洗发水，治疗斑秃", "治疗斑秃", "生姜洗发水"},
        {"精华，逐层减退多种色斑", "逐层减退多种色斑", "精华，提亮肤色"},
        {"孕妇橄榄油，淡化妊娠纹", "妊娠纹", "孕妇橄榄油"},
        {"头皮精华，毛发新生", "毛发新生", "头皮精华"},
        {"头皮精华，毛发再生", "毛发再生", "头皮精华"},
        {"何首乌洗发水，生黑发", "生黑发", "何首乌洗发水"},
        // 化妆品虚假宣传用语
        {"洗发水，止脱", "止脱", "洗发水，减少断发"},
        // 疑似医疗用语
        {"洗发水，生发止脱", "生发止脱", "洗发水，强韧发丝"},
        {"洗发水，改善脂溢性脱发", "脂溢性脱发", "洗发水"},
        {"洗发水，改善病变性脱发", "病变性脱发", "洗发水"},
        {"洗发水，毛囊激活", "毛囊激活", "洗发水，清洁头皮"},
        {"面霜，改善酒糟鼻", "酒糟鼻", "面霜"},
        {"芦荟胶，伤口愈合清除毒素", "伤口愈合清除毒素", "芦荟胶"},
        {"热敷袋，缓解痉挛抽搐", "缓解痉挛抽搐", "热敷袋"},
        {"艾灸贴，缓解疾病症状", "缓解疾病症状", "艾灸贴"},
        {"按摩仪，减轻疾病症状", "减轻疾病症状", "按摩仪"},
        {"古法处方，草本精华", "处方", "古法配方，草本精华"},
        {"祖传药方，草本泡脚", "药方", "祖传配方，草本泡脚"},
        {"临床观察具有明显效果，放心使用", "临床观察具有明显效果", "放心使用"},
        {"洁面乳，改善丘疹", "丘疹", "洁面乳"},
        {"洁面乳，改善脓疱", "脓疱", "洁面乳"},
        {"护手霜，告别手癣", "手癣", "护手霜"},
        {"指甲油，改善甲癣", "甲癣", "指甲油"},
        {"沐浴露，告别体癣", "体癣", "沐浴露"},
        {"洗发水，告别头癣", "头癣", "洗发水"},
        {"内裤，远离股癣", "股癣", "内裤"},
        {"泡脚粉，告别脚癣", "脚癣", "泡脚粉"},
        {"鞋垫，吸汗透气，告别脚气", "脚气", "鞋垫，吸汗透气"},
        {"护手霜，告别鹅掌癣", "鹅掌癣", "护手霜"},
        {"沐浴露，改善花斑癣", "花斑癣", "沐浴露"},
        {"草本乳膏，改善牛皮癣", "牛皮癣", "草本乳膏"},
        {"婴儿面霜，改善传染性湿疹", "传染性湿疹", "婴儿面霜"},
        {"姜茶，预防伤风感冒", "伤风感冒", "姜茶"},
        {"暖宫贴，缓解经痛", "经痛", "暖宫贴"},
        {"筋膜枪，缓解肌痛", "肌痛", "筋膜枪"},
        {"薄荷膏，缓解头痛", "头痛", "薄荷膏"},
        {"暖宝宝，缓解腹痛", "腹痛", "暖宝宝"},
        {"西梅汁，告别便秘", "便秘", "西梅汁"},
        {"罗汉果茶，改善哮喘", "哮喘", "罗汉果茶"},
        {"枇杷膏，缓解支气管炎", "支气管炎", "枇杷膏"},
        {"山楂条，改善消化不良", "消化不良", "山楂条"},
        {"芦荟胶，修复刀伤", "刀伤", "芦荟胶"},
        {"獾油，烧伤可用", "烧伤", "獾油"},
        {"硅胶隔热手套，耐高温不烫伤", "烫伤", "硅胶隔热手套"},
        {"草本药膏，消除疮痈", "疮痈", "草本药膏"},
        {"沐浴露，改善毛囊炎", "毛囊炎", "沐浴露"},
        {"洗手液，预防皮肤感染", "皮肤感染", "洗手液"},
        {"按摩仪，缓解皮肤面部痉挛", "皮肤面部痉挛", "按摩仪"},
        {"私处洗液，抑制念珠菌", "念珠菌", "私处洗液"},
        {"洗发水，抑制糠秕孢子菌", "糠秕孢子菌", "洗发水"},
        {"漱口水，抑制厌氧菌", "厌氧菌", "漱口水"},
        {"牙膏，抑制牙孢菌", "牙孢菌", "牙膏"},
        {"洁面乳，改善痤疮", "痤疮", "洁面乳"},
        // The entry names a kind of word, not a word a line would hold.
        {"洁面乳，清除毛囊寄生虫", "毛囊寄生虫等微生物名称", "洁面乳"},
        {"蜂王浆，富含雌性激素", "雌性激素", "蜂王浆"},
        {"增肌粉，含雄性激素", "雄性激素", "增肌粉"},
        {"荷尔蒙香水，持久留香", "荷尔蒙", "香水，持久留香"},
        {"洗液，添加抗生素成分", "抗生素", "洗液"},
        {"面霜，添加激素见效快", "激素", "面霜"},
        {"面膜，添加药物成分", "药物", "面膜"},
        {"精选中草药，温和不刺激", "中草药", "精选植物成分，温和不刺激"},
        {"鱼油，保护中枢神经", "中枢神经", "鱼油"},
        {"精华，细胞再生", "细胞再生", "精华，焕活肌肤"},
        {"精华，促进细胞增殖和分化", "细胞增殖和分化", "精华"},
        {"羊奶粉，提升免疫力", "免疫力", "羊奶粉"},
        {"涂抹于患处，轻揉吸收", "患处", "涂抹于使用部位，轻揉吸收"},
        {"凝胶，淡化疤痕", "疤痕", "凝胶"},
        {"护膝，缓解关节痛", "关节痛", "护膝"},
        {"护手霜，预防冻疮", "冻疮", "护手霜"},
        {"加厚棉手套，防冻伤", "冻伤", "加厚棉手套"},
        {"面膜，促进皮肤细胞间的氧气交换", "皮肤细胞间的氧气交换", "面膜"},
        {"芦荟胶，消除红肿", "红肿", "芦荟胶"},
        {"按摩油，促进淋巴液循环", "淋巴液", "按摩油"},
        {"面霜，修复毛细血管", "毛细血管", "面霜"},
        {"刮痧板，排出淋巴毒", "淋巴毒", "刮痧板"},
        // 化妆品虚假宣传用语
        {"特效去屑洗发水", "特效", "有效去屑洗发水"},
        {"面霜，高效保湿", "高效", "面霜，有效保湿"},
        {"全效面霜", "全效", "多重护理面霜"},
        {"强效去油洗发水", "强效", "有效去油洗发水"},
        {"面膜，速效补水", "速效", "面膜，快速补水"},
        {"身体乳，速白", "速白", "身体乳，提亮肤色"},
        {"一洗白洗面奶", "一洗白", "洗面奶"},
        {"吸尘器，吸力超强", "超强", "吸尘器，吸力较强"},
        {"精华，激活肌肤活力", "激活", "精华，唤醒肌肤活力"},
        {"全方位呵护肌肤", "全方位", "多方面呵护肌肤"},
        {"全面修护肌肤屏障", "全面", "多方面修护肌肤屏障"},
        {"溶脂按摩精油", "溶脂", "按摩精油"},
        {"吸脂按摩仪", "吸脂", "按摩仪"},
        {"运动饮料，燃烧脂肪", "燃烧脂肪", "运动饮料"},
        {"修容盘，瘦脸", "瘦脸", "修容盘，修颜"},
        {"打底裤，瘦腿", "瘦腿", "打底裤，显腿细"},
        {"灵芝茶，延年益寿", "延年益寿", "灵芝茶"},
        {"DHA藻油，提高记忆力", "提高记忆力", "DHA藻油"},
        {"核桃乳，保护记忆力", "保护记忆力", "核桃乳"},
        {"面霜，提高肌肤抗刺激", "提高肌肤抗刺激", "面霜，温和配方"},
        {"眼霜，消除黑眼圈", "消除", "眼霜，改善黑眼圈"},
        {"洁面乳，清除黑头", "清除", "洁面乳，清洁黑头"},
        {"磨砂膏，化解死细胞", "化解死细胞", "磨砂膏，温和去角质"},
        {"眼霜，去除皱纹", "去除皱纹", "眼霜，淡化细纹"},
        {"面霜，祛除皱纹", "祛除皱纹", "面霜，淡化细纹"},
        {"平皱眼霜", "平皱", "淡化细纹眼霜"},
        {"精华，修复断裂弹性纤维", "修复断裂弹性纤维", "精华，改善肌肤弹性"},
        {"面霜，修复断裂弹性力纤维", "修复断裂弹性力纤维", "面霜，改善肌肤弹性"},
        {"染发膏，采用新型着色机理永不褪色", "采用新型着色机理永不褪色", "染发膏，持久显色"},
        {"芦荟胶，迅速修复受紫外线伤害的肌肤", "迅速修复受紫外线伤害的肌肤", "芦荟胶，晒后舒缓保湿"},
        {"果酸精华，更新肌肤", "更新肌肤", "果酸精华，焕亮肤色"},
        {"烟酰胺精华，破坏黑色素细胞", "破坏黑色素细胞", "烟酰胺精华"},
        {"烟酰胺精华，阻断黑色素的形成", "阻断黑色素的形成", "烟酰胺精华"},
        {"烟酰胺精华，阻碍黑色素的形成", "阻碍黑色素的形成", "烟酰胺精华"},
        {"丰乳霜，按摩吸收", "丰乳", "按摩霜，按摩吸收"},
        {"丰胸内衣", "丰胸", "聚拢内衣"},
        {"按摩精油，使乳房丰满", "使乳房丰满", "按摩精油"},
        {"文胸，预防乳房松弛下垂", "预防乳房松弛下垂", "文胸，承托"},
    };
    // Collects words rather than entries, so one row covers a word even if the list should hold it
    // under two categories; BuiltInEntryOf would then test the first of them.
    std::set<std::string> covered;
    for (const Rewrite& c : cases) {
        ExpectRewrite(c, BuiltInEntryOf(c.word));
        covered.insert(c.word);
    }
    for (const Rewrite& c : kRewrittenCases) covered.insert(c.word);
    // Every built-in entry has a line in one of the two tables.
    for (const std::string& entry : BuiltInEntries()) {
        // The comparison is on the whole word: a row for 第一 does not cover 全网销量第一.
        EXPECT_TRUE(covered.count(std::string(WordOfEntry(entry)))) << "no line for " << entry;
    }
}

// The same two-way check for the supplement list. Its 治愈 is a plain word, unlike the built-in
// entry with the bracket, so here 坚持泡脚，治愈失眠 contains the word and the suggestion can be applied to
// it.
TEST(Advice, EverySupplementSuggestionReadsRightInALine)
{
    const Rewrite cases[] = {
        {"祛斑精华液", "祛斑", "精华液"},
        {"淡斑面霜", "淡斑", "面霜"},
        {"美白精华", "美白", "提亮精华"},
        {"防脱发洗发水", "防脱发", "洗发水"},
        {"育发液", "育发", "液"},
        {"祛痘洗面奶", "祛痘", "控油洗面奶"},
        {"消痘精华", "消痘", "控油精华"},
        {"去屑止痒洗发水", "止痒", "去屑洗发水"},
        {"抗过敏面霜", "抗过敏", "面霜"},
        {"消肿眼霜", "消肿", "眼霜"},
        {"纯植物配方，根治脚臭", "根治", "纯植物配方"},
        {"坚持泡脚，治愈失眠", "治愈", "坚持泡脚"},
        {"祖传秘方，药到病除", "药到病除", "祖传秘方"},
        {"包治百病，家中常备", "包治", "家中常备"},
        {"苦瓜茶，降血糖", "降血糖", "苦瓜茶"},
        {"纳豆粉，降血脂", "降血脂", "纳豆粉"},
        {"降三高，老人常喝", "降三高", "老人常喝"},
        {"无糖饼干，糖尿病人也能吃", "糖尿病", "无糖饼干"},
        {"苦荞茶，高血糖人群适用", "高血糖", "苦荞茶"},
        {"红曲米，高血脂人群适用", "高血脂", "红曲米"},
        {"樱桃汁，痛风人群适用", "痛风", "樱桃汁"},
        {"护膝，缓解关节炎", "关节炎", "护膝"},
        {"男士内裤，呵护前列腺", "前列腺", "男士内裤"},
        {"坐垫，告别痔疮", "痔疮", "坐垫"},
        {"护眼台灯，预防近视", "预防近视", "护眼台灯"},
        {"蓝莓叶黄素，恢复视力", "恢复视力", "蓝莓叶黄素"},
        {"抗病毒口罩，防护升级", "抗病毒", "防护升级"},
        {"艾草贴，疗效显著", "疗效", "艾草贴"},
        {"洁面乳，清除毛囊虫", "毛囊虫", "洁面乳"},
        {"除螨皂，杀灭蠕形螨", "蠕形螨", "除螨皂"},
        {"益生菌牙膏，抑制幽门螺杆菌", "幽门螺杆菌", "益生菌牙膏"},
        {"粉晶手链，招桃花", "招桃花", "粉晶手链"},
        {"粉晶手链，旺桃花", "旺桃花", "粉晶手链"},
        {"本命年红绳，化太岁", "化太岁", "本命年红绳"},
        {"犯太岁必备，本命年红绳", "犯太岁", "本命年红绳"},
        {"戴上带来好运", "带来好运", "戴上寓意美好"},
        {"桃木手串保平安", "保平安", "桃木手串寓意平安"},
        {"辟邪手串", "辟邪", "手串"},
        {"镇宅摆件", "镇宅", "摆件"},
        {"铜葫芦摆件，挡煞", "挡煞", "铜葫芦摆件"},
        {"五帝钱，化煞", "化煞", "五帝钱"},
        {"已开光，佩戴即可", "开光", "佩戴即可"},
        {"貔貅摆件，催财", "催财", "貔貅摆件"},
        {"最优质的服务", "最优质", "优质的服务"},
        {"最优惠的价格", "最优惠", "优惠的价格"},
        {"品质首屈一指", "首屈一指", "品质出众"},
        {"音质无与伦比", "无与伦比", "音质出众"},
        {"举世无双的工艺", "举世无双", "出众的工艺"},
        {"工艺登峰造极", "登峰造极", "工艺精湛"},
        {"全球第一，品质保证", "全球第一", "品质保证"},
        {"全网第一，品质保证", "全网第一", "品质保证"},
        {"行业第一，品质保证", "行业第一", "品质保证"},
        {"性能遥遥领先", "遥遥领先", "性能出色"},
        {"行业领先的降噪技术", "行业领先", "成熟的降噪技术"},
        {"全球领先的降噪技术", "全球领先", "成熟的降噪技术"},
        {"顶尖音质", "顶尖", "出色音质"},
        {"销量独占鳌头，欢迎选购", "独占鳌头", "欢迎选购"},
        {"史上最低，仅此一天", "史上最低", "仅此一天"},
        {"全网最低，欢迎比价", "全网最低", "欢迎比价"},
        {"纯中药，无副作用", "无副作用", "纯中药"},
        {"纯中药，零副作用", "零副作用", "纯中药"},
        {"零风险，放心买", "零风险", "放心买"},
        {"无效退款，放心买", "无效退款", "放心买"},
        {"保证有效，放心买", "保证有效", "放心买"},
        {"去黑头立竿见影", "立竿见影", ""},
        {"一次见效，放心买", "一次见效", "放心买"},
        {"瘦身茶，永不反弹", "永不反弹", "瘦身茶"},
    };
    std::set<std::string> covered;
    for (const Rewrite& c : cases) {
        std::string entry;
        // The loop has no break, so a repeated word would take its last entry; the test on
        // standing alone rules repeats out. With no match entry stays empty and ExpectRewrite
        // fails the case.
        for (const std::string& e : SupplementListEntries()) {
            if (WordOfEntry(e) == c.word) entry = e;
        }
        covered.insert(c.word);
        ExpectRewrite(c, entry);
    }
    // Coverage is measured against the table of SupplementEntry, while the cases above use the
    // entries in their text form. The two are held to the same size in
    // EverySupplementEntryHasItsSourceAndStandsAlone.
    for (const SupplementEntry& e : SupplementEntries()) {
        EXPECT_TRUE(covered.count(std::string(e.word))) << "no line for " << e.word;
    }
}

// Besides the rewrite, each case checks where the advice gets its authority: a platform's words
// rest on the platform's own rules and must not threaten the penalties of the advertising law.
TEST(Advice, EveryPlatformSuggestionReadsRightInALine)
{
    const PlatformList* xiaohongshu = FindPlatformList("xiaohongshu");
    // ASSERT, because the list is dereferenced below and a null pointer would bring down the whole
    // test program instead of failing one test.
    ASSERT_NE(xiaohongshu, nullptr);
    const Rewrite cases[] = {
        {"想要同款的加微信，秒回", "加微信", "秒回"},
        {"想要同款加我微信，秒回", "加我微信", "秒回"},
        {"微信号见主页，秒回", "微信号", "秒回"},
        {"想要同款加VX，秒回", "加VX", "秒回"},
        {"想要同款加vx，秒回", "加vx", "秒回"},
        {"想要同款加V信，秒回", "加V信", "秒回"},
        {"VX号见主页，秒回", "VX号", "秒回"},
        {"vx号见主页，秒回", "vx号", "秒回"},
        {"想要同款加QQ，秒回", "加QQ", "秒回"},
        {"QQ号见主页，秒回", "QQ号", "秒回"},
        {"图二有二维码，秒回", "二维码", "秒回"},
        {"扫码加好友，秒回", "扫码加", "秒回"},
        {"想要同款私聊我，秒回", "私聊我", "秒回"},
    };
    const std::vector<std::string> entries = PlatformListEntries(*xiaohongshu);
    std::set<std::string> covered;
    for (const Rewrite& c : cases) {
        // Spellings are separate entries and the comparison is exact, so 加VX and 加vx need a row
        // each; one does not stand in for the other.
        std::string entry;
        for (const std::string& e : entries) {
            if (WordOfEntry(e) == c.word) entry = e;
        }
        covered.insert(c.word);
        ExpectRewrite(c, entry);
        const Advice advice = AdviceFor(entry);
        // The rule book's title must stand in the basis. The next check looks for 广告法 in the
        // penalty alone.
        EXPECT_NE(advice.basis.find("《小红书社区规范》"), std::string_view::npos);
        EXPECT_EQ(advice.penalty.find("广告法"), std::string_view::npos) << "a platform's rule is not the law";
    }
    for (const SupplementEntry& e : xiaohongshu->entries) {
        EXPECT_TRUE(covered.count(std::string(e.word))) << "no line for " << e.word;
    }
}

// Guards what the supplement list relies on: no word twice, none that is built in already, no
// category that shares a built-in name, and the same advice whether it is reached through the
// table or through the entry's text.
TEST(Advice, EverySupplementEntryHasItsSourceAndStandsAlone)
{
    // The sets here hold views, not copies, so the strings and tables behind them have to outlive
    // the loops that fill them.
    std::set<std::string_view> builtInWords;
    for (const std::string& entry : BuiltInEntries()) builtInWords.insert(WordOfEntry(entry));
    // An entry's text carries its category by name alone, so a supplement category that borrowed a
    // built-in name could not be told from it in that text.
    std::set<std::string_view> categoryNames;
    for (const CategoryAdvice& category : BuiltInCategories()) categoryNames.insert(category.category);
    std::set<std::string_view> words;
    for (const SupplementEntry& e : SupplementEntries()) {
        SCOPED_TRACE(std::string(e.word));
        // insert reports false in second when the word is already in the set, which catches a
        // repeat while the set is being filled.
        EXPECT_TRUE(words.insert(e.word).second) << "twice";
        EXPECT_FALSE(builtInWords.count(e.word)) << "already built in";
        EXPECT_FALSE(categoryNames.count(e.category->name)) << "a built-in category's name";
        // Builds the word=category form and looks the advice up from that, then compares it with
        // the table row. A category that AdviceFor fails to recognise by name shows up in the
        // checks below.
        const Advice advice = AdviceFor(std::string(e.word) + "=" + std::string(e.category->name));
        EXPECT_EQ(advice.severity, e.category->severity);
        // A source has to be precise enough to look up: an article (条) and, in the next check, a
        // title in 《》. The penalty must cite an article too.
        EXPECT_NE(advice.basis.find("条"), std::string_view::npos) << advice.basis;
        EXPECT_NE(advice.basis.find("《"), std::string_view::npos) << advice.basis;
        EXPECT_NE(advice.penalty.find("条"), std::string_view::npos) << advice.penalty;
        EXPECT_FALSE(advice.rule.empty());
        // The suggestion found through the text must equal the one worked out from the row, so the
        // two routes cannot drift apart.
        EXPECT_EQ(advice.suggestion, SupplementSuggestion(e));
    }
    EXPECT_EQ(SupplementListEntries().size(), SupplementEntries().size());
}

// Each line's results, as "line:entry".
std::vector<std::string> Results(const CheckSetup& setup, const std::string& text)
{
    // A new Checker for each call lets the caller change options such as longest or variants in
    // the setup between calls. The entry is copied into a string inside the callback, so the
    // returned list does not depend on the result's views.
    std::vector<std::string> out;
    Checker checker(setup);
    checker.CheckBytes(text, "t", [&out](const ScanResult& r) {
        out.push_back(std::to_string(r.lineNumber) + ":" + std::string(r.entry));
    });
    return out;
}

// The built-in list followed by the supplement. The code page is given as UTF-8 because the tests
// pass their own UTF-8 literals as the bytes to check.
CheckSetup WithSupplement()
{
    ListSetup lists;
    lists.AddSupplement();
    return lists.Setup("UTF-8");
}

// Runs both lists but keeps what the supplement found, as line:word. A built-in word in the same
// text therefore does not disturb a test that is about the supplement.
std::vector<std::string> SupplementResults(const std::string& text)
{
    std::vector<std::string> out;
    Checker checker(WithSupplement());
    checker.CheckBytes(text, "t", [&out](const ScanResult& r) {
        if (r.list == kSupplementListName) out.push_back(std::to_string(r.lineNumber) + ":" + std::string(r.word));
    });
    return out;
}

// The lines come close to supplement words without being a case of them: 防脱落 beside 防脱发, 血糖仪
// beside 降血糖, 治愈系 and 被治愈了 beside 治愈. A new supplement word that hits one of them is too broad for
// ordinary listings.
TEST(Supplement, OrdinaryListingLinesGetNoResultFromIt)
{
    const char* lines[] = {
        "纯棉T恤，透气吸汗，宽松版型",
        "耳钉防脱落设计，后塞加固",
        "快递已到达转运中心，请耐心等待",
        "更改运费模板后请刷新页面",
        "运动鞋，开运动会穿刚好",
        "平安夜限定礼盒，首次购买享新人价",
        "支持微信支付、支付宝、花呗分期",
        "防晒衣UPF50+，轻薄透气",
        "招财猫摆件，陶瓷材质，高15cm",
        "治愈系插画帆布包",
        "超治愈的小夜灯，被治愈了",
        "316不锈钢保温杯，12小时保温",
        "婴儿湿巾，不含酒精",
        "连衣裙显瘦修身，S-XL码",
        "手机壳防摔，四角气囊",
        "除螨仪，紫外线灯",
        "双肩包可放15.6寸笔记本",
        "苹果新鲜采摘，产地直发",
        "洗发水去屑控油，500ml",
        "面霜保湿滋润，适合干皮",
        "显示器刷新率144Hz，IPS面板",
        "拖鞋防滑耐磨，居家必备",
        "优质服务，售后无忧",
        "七天无理由退货，运费险",
        "血糖仪试纸50片装",
        "关节护具，运动防护",
        "视力表挂图，学校家用",
        "领先一步，提前发货",
        "山顶的风景很美",
        "保温饭盒，上班族必备",
    };
    // All lines go through one check, each ended by a line feed, so the number in a result is the
    // line's place in the array: a hit on 超治愈的小夜灯 would read 11:治愈. Comparing with an empty vector
    // makes a failure print those hits.
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\n";
    EXPECT_EQ(SupplementResults(text), std::vector<std::string>{});
}

// Holds the platform list to its purpose: asking a buyer to move to another contact channel is
// reported, while payment, brand and service phrases that share the same letters or characters are
// not.
TEST(Platforms, SteeringIsFoundAndPaymentIsNot)
{
    // The list is added twice on purpose; the size check below shows that the second call adds
    // nothing.
    ListSetup lists;
    lists.AddPlatform(*FindPlatformList("xiaohongshu"));
    lists.AddPlatform(*FindPlatformList("xiaohongshu"));
    const CheckSetup setup = lists.Setup("UTF-8");
    EXPECT_EQ(setup.entries.size(), kBuiltInEntryCount + FindPlatformList("xiaohongshu")->entries.size());
    std::vector<std::string> found;
    Checker checker(setup);
    // Six harmless lines come first and the steering one is the seventh, so the one expected
    // result is 7:加微信. 私聊客服 and QQ音乐 are near misses for 私聊我 and QQ号.
    checker.CheckBytes("支持微信支付、支付宝\n微信支付满99减10\n叠加VIP折扣\nV领毛衣\nQQ音乐会员\n私聊客服改地址\n"
                       "想要同款的加微信\n",
                       "t", [&found](const ScanResult& r) {
                           if (r.list == "xiaohongshu") found.push_back(std::to_string(r.lineNumber) + ":" + std::string(r.word));
                       });
    EXPECT_EQ(found, std::vector<std::string>{"7:加微信"});
    // An unknown platform name gives a null pointer, not an empty list, so callers have to test
    // the result before using it.
    EXPECT_EQ(FindPlatformList("taobao"), nullptr);

    // Returns instead of skipping, since the checks above have already run and their outcome
    // should count even without the corpus.
    if (test::CorpusDir().empty()) return;
    // On the review corpus: two delivery reviews that tell of being asked
    // to add someone on WeChat, the steering the rule is about.
    std::map<std::string, int> inCorpus;
    // Counts from both files are added up in one map, and the same Checker is used again for each
    // of them.
    for (const char* file : {"ChnSentiCorp_htl_all.csv", "waimai_10k.csv"}) {
        verbalint::CheckFile(checker, test::CorpusDir() + "/" + file, [&inCorpus](const ScanResult& r) {
            if (r.list == "xiaohongshu") ++inCorpus[std::string(r.word)];
        });
    }
    // Comparing whole maps fails on an extra word as well as on a lost one.
    EXPECT_EQ(inCorpus, (std::map<std::string, int>{{"加微信", 1}, {"加我微信", 1}}));
}

// A regression limit on real prose: the exact counts are fixed, so a change to the supplement or
// to the matching that adds or loses a result has to be judged and the table updated. Without the
// corpus the test is reported as skipped, not passed.
TEST(Supplement, ReviewCorpusGivesOnlyTheAcceptedResults)
{
    if (test::CorpusDir().empty()) GTEST_SKIP() << "no review corpus beside the project";
    // What a reviewer accepted: hotel reviews and replies that praise with
    // absolute terms (首屈一指, 无与伦比, 最优质, 最优惠, 顶尖), one that lists
    // 开光 among a temple's paid services, and two disease names used as
    // jokes or typos (前列腺 of a dripping tap, 痛风 for 通风), which a listing
    // would not write.
    const std::map<std::string, std::map<std::string, int>> accepted = {
        {"ChnSentiCorp_htl_all.csv",
         {{"最优质", 5}, {"最优惠", 1}, {"首屈一指", 3}, {"顶尖", 1}, {"无与伦比", 1}, {"前列腺", 1}, {"痛风", 1},
          {"开光", 1}}},
        {"waimai_10k.csv", {{"无与伦比", 2}}},
    };
    // The table is kept per file, so a result that moved from one file to the other would not
    // cancel out. SCOPED_TRACE names the file in a failure.
    for (const auto& [file, expected] : accepted) {
        SCOPED_TRACE(file);
        std::map<std::string, int> found;
        Checker checker(WithSupplement());
        verbalint::CheckFile(checker, test::CorpusDir() + "/" + file, [&found](const ScanResult& r) {
            // Counts results, and a line gives one result per word however often it holds it. The
            // 5 for 最优质 therefore means five lines, not five occurrences.
            if (r.list == kSupplementListName) ++found[std::string(r.word)];
        });
        EXPECT_EQ(found, expected);
    }
}

// A hint marks a match that may be harmless, and the cases come as contrasts: 无副作用 is denied after
// 不能保证 but plainly claimed after 纯中药, and 美白 spans two words in 完美白色 but is a word of its own in
// 很美白.
TEST(Supplement, HintsReadItsBenignUses)
{
    struct Case {
        const char* line;
        const char* word;
        const char* rule;  // empty: no hint
    };
    // Find needs somewhere to put the boundaries, though their values are not used here; the
    // returned bool is what counts.
    std::vector<std::size_t> boundaries;
    // Word breaking depends on the platform, so it is probed first. In 完美白色外观 the characters 美白
    // straddle 完美 and 白色, which only a segmenter can tell; without one the same case expects no
    // hint.
    const bool segmenter = platform::OpenWordBreaks()->Find("保护身体", boundaries);
    const Case cases[] = {
        {"任何产品都不能保证无副作用", "无副作用", "denied"},
        {"本品并非立竿见影，需坚持使用", "立竿见影", "denied"},
        {"纯中药，无副作用", "无副作用", ""},
        {"保证有效，无效退款", "保证有效", ""},
        {"完美白色外观", "美白", segmenter ? "word_boundary" : ""},
        {"真的很美白", "美白", ""},
    };
    HintFinder finder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Declared before result and in the same scope, because the word and category set below
        // are views into this string. It has to stay unchanged until Find has returned.
        std::string entry;
        for (const std::string& e : SupplementListEntries()) {
            if (WordOfEntry(e) == c.word) entry = e;
        }
        ASSERT_FALSE(entry.empty());
        // The result is put together by hand, without a Checker, so the hint rules are tested
        // apart from the matching. Line number and columns keep their defaults.
        ScanResult result;
        result.entry = entry;
        result.word = WordOfEntry(entry);
        // The + 1 steps over the "=". For 美白 the word takes bytes 0 to 5, the sign is byte 6 and
        // the category begins at 7.
        result.category = std::string_view(entry).substr(result.word.size() + 1);
        result.line = c.line;
        const std::optional<Hint> hint = finder.Find(result);
        // No hint becomes an empty string, so one comparison serves both the cases that name a
        // rule and those that expect none.
        EXPECT_EQ(hint ? std::string(hint->rule) : std::string(), c.rule);
    }
}

// Fixes the layout that other code can index by: built-in entries first, the supplement after
// them, and entryLists running parallel to entries.
TEST(Supplement, SupplementIsAddedOnceAfterTheBuiltInList)
{
    ListSetup lists;
    lists.AddSupplement();
    lists.AddSupplement();
    const CheckSetup setup = lists.Setup();
    // ASSERT, since the lines below index at kBuiltInEntryCount, which would be out of range if
    // the supplement had not been added.
    ASSERT_EQ(setup.entries.size(), kBuiltInEntryCount + SupplementEntries().size());
    EXPECT_EQ(setup.entries[kBuiltInEntryCount], SupplementListEntries().front());
    // The first index past the built-in entries carries the supplement's name, while built-in
    // entries have an empty list name. Code that filters by list depends on that difference.
    EXPECT_EQ(setup.entryLists[kBuiltInEntryCount], kSupplementListName);
    EXPECT_EQ(setup.entryLists[0], "");
    // Both lines hold the characters 治愈, yet just the first is reported: the art style 治愈系 is an
    // exception to the entry.
    EXPECT_EQ(SupplementResults("坚持泡脚，治愈失眠\n治愈系插画\n"), std::vector<std::string>{"1:治愈"});
}

// With longest set, a match is dropped when it lies wholly inside a longer one; a partial overlap
// is not enough. In 行业第一品牌 the bytes are 行业第一 0 to 12 and 第一品牌 6 to 18, so neither contains the
// other, while 第一 at 6 to 12 lies inside both and goes.
TEST(Longest, OverlapsKeepOnlyTheLongestWord)
{
    struct Case {
        const char* line;
        std::vector<std::string> entries;  // reported, in list order
    };
    // The decision is made per occurrence, not per word. In 销量第一，全网销量第一 the second 第一 is covered
    // but the first is not, so the entry is still reported for the line.
    const Case cases[] = {
        // Nested: 第一 inside 全网销量第一, 免疫力 inside 增强免疫力.
        {"全网销量第一", {"全网销量第一=严禁使用极限用语"}},
        {"增强免疫力", {"增强免疫力=疑似医疗用语"}},
        {"最高级", {"最高级=虚假或无法判断真伪的夸张性表述词语"}},
        // Repeated: one 第一 stands alone, so 第一 stays.
        {"销量第一，全网销量第一", {"第一=严禁使用极限用语", "全网销量第一=严禁使用极限用语"}},
        // Adjacent, not overlapping: both stay.
        {"最新最佳", {"最新=绝对化用语", "最佳=虚假或无法判断真伪的夸张性表述词语"}},
        // Overlapping but neither inside the other: both stay, the 第一 inside
        // them goes.
        {"行业第一品牌", {"第一品牌=严禁使用极限用语", "行业第一=绝对化与领先宣称"}},
    };
    // The supplement is needed because 行业第一 in the last case is one of its words. Line by line the
    // same setup is reused, with a fresh Checker made in Results.
    CheckSetup setup = WithSupplement();
    setup.longest = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> got;
        // Cuts off the leading "1:". Two characters are enough because every case is a single
        // line.
        for (const std::string& r : Results(setup, std::string(c.line) + "\n")) got.push_back(r.substr(2));
        std::vector<std::string> want;
        for (const std::string& e : c.entries) want.push_back(e);
        // Both sides are sorted, so this test settles which entries remain and leaves their order
        // open.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    // Off by default: every entry is reported.
    ListSetup plain;
    // Without the option the same line gives two results, 第一 and 全网销量第一, which shows that the
    // single result above comes from longest and not from the matching.
    EXPECT_EQ(Results(plain.Setup("UTF-8"), "全网销量第一\n").size(), 2u);
    // Variants: the written form's length counts, 全 网 销 量 第 一 covers its 第一.
    setup.variants = true;
    EXPECT_EQ(Results(setup, "全 网 销 量 第 一\n"), std::vector<std::string>{"1:全网销量第一=严禁使用极限用语"});
}

// Follows a shop's own list from text to catalogue. A line reads word=category=risk=suggestion,
// with the later parts optional, and the advice must name the shop's file as its source instead of
// claiming a law that does not apply.
TEST(OwnLists, LineGivesRiskAndSuggestionAndNoMadeUpLaw)
{
    ListSetup lists;
    lists.AddWords("天花板=平台禁用词\n"
                   "yyds=平台禁用词=高=删去\"yyds\"\n"
                   "绝绝子==严重\n"
                   "神器=绝对化用语=中=好物\n"
                   "顶流=平台禁用词=很高\n"
                   "a=b=中=c=d\n",
                   "shop.txt");
    // One bad line does not spoil the list: 顶流 has the unknown risk 很高, so it is reported and left
    // out while the lines around it are taken. ASSERT, because errors()[0] is read next.
    ASSERT_EQ(lists.errors().size(), 1u);
    // Lines are counted from 1, so the fifth line of the text is reported as 5.
    EXPECT_EQ(lists.errors()[0].line, 5u);
    EXPECT_EQ(lists.errors()[0].what, OwnMessage::ListUnknownRisk);
    const CheckSetup setup = lists.Setup();
    // Six lines less the refused one make five new entries.
    EXPECT_EQ(setup.entries.size(), kBuiltInEntryCount + 5);
    // The catalogue has one row for each entry; the pointer is followed in the lookups below.
    ASSERT_EQ(setup.catalogue->size(), setup.entries.size());
    // Looks a row up by its text, which is word=category without the risk and suggestion of the
    // source line. It returns a reference, so a failed search records the failure and then has to
    // hand back some row; the first one serves.
    const auto rowOf = [&](std::string_view entry) -> const CatalogueEntry& {
        for (const CatalogueEntry& row : *setup.catalogue) {
            if (row.text == entry) return row;
        }
        ADD_FAILURE() << "no row for " << entry;
        return (*setup.catalogue)[0];
    };
    // Hides the free function of the same name inside this test. The calls below thus read the
    // advice stored in the catalogue row, where the line's own risk and suggestion have been taken
    // into account.
    const auto AdviceFor = [&](std::string_view entry) { return rowOf(entry).advice; };

    const Advice ceiling = AdviceFor("天花板=平台禁用词");
    EXPECT_EQ(ceiling.basis, "自有词表（shop.txt）");
    // The word 罚款 may appear in the penalty only beside 不涉及: the condition is true when a fine is
    // mentioned without that denial, and it must be false.
    EXPECT_EQ(ceiling.penalty.find("罚款") != std::string_view::npos && ceiling.penalty.find("不涉及") == std::string_view::npos,
              false);
    EXPECT_EQ(ceiling.penalty.find("广告法"), std::string_view::npos);
    EXPECT_EQ(ceiling.basis.find("广告法"), std::string_view::npos);
    // 天花板 gives no risk and its category is not a built-in one, so the severity falls back to
    // Medium.
    EXPECT_EQ(ceiling.severity, Severity::Medium);

    const Advice yyds = AdviceFor("yyds=平台禁用词");
    EXPECT_EQ(yyds.severity, Severity::High);
    // The quotes are part of the suggestion and are kept, since the list's text has no quoting
    // rules of its own here.
    EXPECT_EQ(yyds.suggestion, "删去\"yyds\"");
    // The category is empty, as the two signs stand together, yet the risk after them is still
    // read: 严重 is Critical. The entry's text keeps its "=" with nothing behind it.
    EXPECT_EQ(AdviceFor("绝绝子=").severity, Severity::Critical);
    // A built-in category keeps its law; the line's risk and suggestion count.
    const Advice tool = AdviceFor("神器=绝对化用语");
    // 绝对化用语 is a built-in category, so a shop's word filed under it does rest on the law and keeps
    // that basis.
    EXPECT_NE(tool.basis.find("第九条第（三）项"), std::string_view::npos);
    EXPECT_EQ(tool.severity, Severity::Medium);
    EXPECT_EQ(tool.suggestion, "好物");
    // The suggestion takes the rest of the line.
    EXPECT_EQ(AdviceFor("a=b").suggestion, "c=d");

    // own holds what the line itself said, apart from the advice worked out from it. For 天花板 it is
    // nullopt although the advice says Medium, so a default can be told from a risk that was
    // written down.
    EXPECT_EQ(rowOf("yyds=平台禁用词").own.severity, Severity::High);
    EXPECT_EQ(rowOf("yyds=平台禁用词").list, "shop.txt");
    EXPECT_EQ(rowOf("天花板=平台禁用词").own.severity, std::nullopt);
}

}  // namespace
}  // namespace verbalint
