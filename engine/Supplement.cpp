// The supplement's rows. Every article cited is one of the Advertising Law
// (2015, amended 2018 and 2021), the Food Safety Law (2015, as amended) or
// the Cosmetics Supervision Regulations (2021). Each word is kept narrow:
// a word that is also ordinary language (平安, 首次, 防脱 as in 防脱落,
// 转运 as in 转运中心, 开运 as in 开运动会, 改运 as in 更改运费) is not an
// entry; a phrase that only a claim uses is.
#include "Supplement.h"

#include <unordered_map>

namespace verbalint {
namespace {

// clang-format off

constexpr SupplementCategory kSpecialCosmetic{
    "特殊化妆品功效宣称", Severity::High,
    "《化妆品监督管理条例》第十六条、第十七条、第二十二条",
    "未经注册的特殊化妆品：该条例第五十九条第（二）项，货值不足1万元的处5万元以上15万元以下罚款，"
    "1万元以上的处货值15倍以上30倍以下罚款；广告依第六十九条按《广告法》处罚",
    "祛斑美白、防脱发等功效只有经注册的特殊化妆品才能宣称，且须有充分的科学依据。",
};

constexpr SupplementCategory kCosmeticMedical{
    "化妆品医疗宣称", Severity::High,
    "《化妆品监督管理条例》第三十七条第（一）项、第四十三条第二款",
    "标签：该条例第六十一条第（五）项，货值不足1万元的处1万元以上3万元以下罚款，1万元以上的处货值3倍以上10倍以下罚款；"
    "广告：依第六十九条按《广告法》处罚",
    "任何化妆品的标签和广告都不得明示或暗示有医疗作用。",
};

constexpr SupplementCategory kDisease{
    "疾病与治疗宣称", Severity::Critical,
    "《广告法》第十七条；食品另见《食品安全法》第七十三条第一款，保健食品另见《广告法》第十八条第一款第（二）项",
    "《广告法》第五十八条：处广告费用1倍以上3倍以下罚款（无法计算的10万元以上20万元以下）；"
    "情节严重的3倍以上5倍以下（无法计算的20万元以上100万元以下），可吊销营业执照",
    "除医疗、药品、医疗器械广告外，广告不得涉及疾病治疗功能；食品和保健食品广告不得涉及疾病预防、治疗功能。",
};

constexpr SupplementCategory kMicrobe{
    "微生物名称", Severity::Critical,
    "《广告法》第十七条；化妆品另见《化妆品监督管理条例》第三十七条第（一）项",
    "《广告法》第五十八条：处广告费用1倍以上3倍以下罚款（无法计算的10万元以上20万元以下）",
    "宣称能杀灭或清除某种寄生虫、致病菌，属于医疗用语，普通商品和化妆品不得使用。",
};

constexpr SupplementCategory kSuperstition{
    "迷信宣称", Severity::High,
    "《广告法》第九条第（八）项",
    "《广告法》第五十七条：对广告主处20万元以上100万元以下罚款，情节严重的可吊销营业执照",
    "广告不得含有迷信内容，不得宣称商品能改运、招桃花、化太岁、辟邪。",
};

constexpr SupplementCategory kAbsolute{
    "绝对化与领先宣称", Severity::High,
    "《广告法》第九条第（三）项",
    "《广告法》第五十七条：对广告主处20万元以上100万元以下罚款，情节严重的可吊销营业执照",
    "广告不得用绝对化的说法自封第一、领先或无可比拟。",
};

constexpr SupplementCategory kGuarantee{
    "效果与安全保证", Severity::High,
    "《广告法》第四条、第二十八条第二款第（二）项；医疗、药品、医疗器械另见第十六条第一款第（一）项，"
    "保健食品另见第十八条第一款第（一）项",
    "《广告法》第五十五条：处广告费用3倍以上5倍以下罚款（无法计算的20万元以上100万元以下）",
    "不得对效果或安全作无从兑现的保证；医疗、药品、医疗器械和保健食品广告不得有任何功效、安全性的断言或保证。",
};

constexpr SupplementCategory kCategories[] = {
    kSpecialCosmetic, kCosmeticMedical, kDisease, kMicrobe, kSuperstition, kAbsolute, kGuarantee,
};

constexpr std::string_view kRegistered = "经注册的特殊化妆品，按注册证载明的功效宣称（注明注册证编号）";
constexpr std::string_view kApprovedDrug = "经批准的药品、医疗器械，按批准的说明书或注册证表述";
constexpr std::string_view kFolk = "作为传统纹样、工艺或民俗的名称说明，不宣称商品有此效果";
constexpr std::string_view kUnregisteredNote = "未注册为特殊化妆品的不得宣称此功效";
constexpr std::string_view kNoDisease = "普通商品、食品不得提及疾病";

using enum Rewrite;

constexpr SupplementEntry kEntries[] = {
    // Special cosmetics: lawful only when registered.
    {"祛斑", &kSpecialCosmetic, DeleteWord, "", kUnregisteredNote, kRegistered},
    {"淡斑", &kSpecialCosmetic, DeleteWord, "", kUnregisteredNote, kRegistered},
    {"美白", &kSpecialCosmetic, Replace, "提亮", kUnregisteredNote, kRegistered},
    {"防脱发", &kSpecialCosmetic, DeleteWord, "", kUnregisteredNote, kRegistered},
    {"育发", &kSpecialCosmetic, DeleteWord, "", "该类功效已不再准予宣称", ""},
    // Medical claims no cosmetic may make.
    {"祛痘", &kCosmeticMedical, Replace, "控油", "", kApprovedDrug},
    {"消痘", &kCosmeticMedical, Replace, "控油", "", kApprovedDrug},
    {"止痒", &kCosmeticMedical, DeleteWord, "", "", kApprovedDrug},
    {"抗过敏", &kCosmeticMedical, DeleteWord, "", "适合敏感肌的须有测试依据", kApprovedDrug},
    {"消肿", &kCosmeticMedical, DeleteWord, "", "", kApprovedDrug},
    // Treatment and disease.
    {"根治", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"治愈", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"药到病除", &kDisease, DeleteClause, "", kNoDisease, ""},
    {"包治", &kDisease, DeleteClause, "", kNoDisease, ""},
    {"降血糖", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"降血脂", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"降三高", &kDisease, DeleteClause, "", kNoDisease, ""},
    {"糖尿病", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"高血糖", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"高血脂", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"痛风", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"关节炎", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"前列腺", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"痔疮", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"预防近视", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"恢复视力", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"抗病毒", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    {"疗效", &kDisease, DeleteClause, "", kNoDisease, kApprovedDrug},
    // The microorganisms the built-in entry 毛囊寄生虫等微生物名称 means.
    {"毛囊虫", &kMicrobe, DeleteClause, "", "", ""},
    {"蠕形螨", &kMicrobe, DeleteClause, "", "", ""},
    {"幽门螺杆菌", &kMicrobe, DeleteClause, "", "", "消毒产品按卫生许可或备案的范围表述，写明检测机构和报告编号"},
    // Superstition.
    {"招桃花", &kSuperstition, DeleteClause, "", "", ""},
    {"旺桃花", &kSuperstition, DeleteClause, "", "", ""},
    {"化太岁", &kSuperstition, DeleteClause, "", "", ""},
    {"犯太岁", &kSuperstition, DeleteClause, "", "", ""},
    {"带来好运", &kSuperstition, Replace, "寓意美好", "", ""},
    {"保平安", &kSuperstition, Replace, "寓意平安", "", ""},
    {"辟邪", &kSuperstition, DeleteWord, "", "", kFolk},
    {"镇宅", &kSuperstition, DeleteWord, "", "", kFolk},
    {"挡煞", &kSuperstition, DeleteClause, "", "", ""},
    {"化煞", &kSuperstition, DeleteClause, "", "", ""},
    {"开光", &kSuperstition, DeleteClause, "", "", ""},
    {"催财", &kSuperstition, DeleteClause, "", "", ""},
    // Absolute, first and leading claims.
    {"最优质", &kAbsolute, Replace, "优质", "", ""},
    {"最优惠", &kAbsolute, Replace, "优惠", "写明具体价格和活动时间", ""},
    {"首屈一指", &kAbsolute, Replace, "出众", "", ""},
    {"无与伦比", &kAbsolute, Replace, "出众", "", ""},
    {"举世无双", &kAbsolute, Replace, "出众", "", ""},
    {"登峰造极", &kAbsolute, Replace, "精湛", "", ""},
    {"全球第一", &kAbsolute, DeleteClause, "", "有数据的写明来源、范围和时间", ""},
    {"全网第一", &kAbsolute, DeleteClause, "", "有数据的写明来源、范围和时间", ""},
    {"行业第一", &kAbsolute, DeleteClause, "", "有数据的写明来源、范围和时间", ""},
    {"遥遥领先", &kAbsolute, Replace, "出色", "", ""},
    {"行业领先", &kAbsolute, Replace, "成熟", "写明技术名称或专利号", ""},
    {"全球领先", &kAbsolute, Replace, "成熟", "写明技术名称或专利号", ""},
    {"顶尖", &kAbsolute, Replace, "出色", "", ""},
    {"独占鳌头", &kAbsolute, DeleteClause, "", "", ""},
    {"史上最低", &kAbsolute, DeleteClause, "", "写明具体价格和活动时间", ""},
    {"全网最低", &kAbsolute, DeleteClause, "", "写明具体价格和活动时间", ""},
    // Empty guarantees.
    {"无副作用", &kGuarantee, DeleteClause, "", "", ""},
    {"零副作用", &kGuarantee, DeleteClause, "", "", ""},
    {"零风险", &kGuarantee, DeleteClause, "", "", ""},
    {"无效退款", &kGuarantee, DeleteClause, "", "如实写明售后的条件和期限，如\"签收7天内未拆封可退\"",
        "如实的退换承诺，写明条件和期限"},
    {"保证有效", &kGuarantee, DeleteClause, "", "", ""},
    {"立竿见影", &kGuarantee, DeleteClause, "", "", ""},
    {"一次见效", &kGuarantee, DeleteClause, "", "", ""},
    {"永不反弹", &kGuarantee, DeleteClause, "", "", ""},
};

// ---- Platforms -------------------------------------------------------------
// Only rules whose text could be read are here. 小红书's community rules
// forbid promoting a personal phone number, QQ, WeChat or a QR code in
// notes, comments and profiles, and its rules on steering trade off the
// platform forbid leading users to private or outside channels. A way to
// pay (微信支付) is not steering, and no entry is part of one.
constexpr SupplementCategory kXiaohongshuSteering{
    "小红书站外导流", Severity::High,
    "《小红书社区规范》（不得推广个人手机号、QQ、微信、二维码等联系方式）；《小红书交易导流违规管理细则》",
    "平台处罚，不是法律罚款：警告、限流、关闭商品分享或直播权限、扣除违规积分，直至封禁账号",
    "不得在笔记、评论、直播和资料中留下站外联系方式，或引导用户到私域、站外平台交易。",
};

constexpr std::string_view kStayOnPlatform = "通过平台内的店铺或私信功能沟通";

constexpr SupplementEntry kXiaohongshu[] = {
    {"加微信", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"加我微信", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"微信号", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    // Not 加V alone: 叠加VIP折扣 holds it.
    {"加VX", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"加vx", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"加V信", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"VX号", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"vx号", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"加QQ", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"QQ号", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"二维码", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"扫码加", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
    {"私聊我", &kXiaohongshuSteering, DeleteClause, "", kStayOnPlatform, ""},
};

constexpr PlatformList kPlatforms[] = {
    {"xiaohongshu", "小红书", kXiaohongshu},
};

// 治愈 as a feeling, not a cure: 治愈系插画, 被治愈了, 超治愈的小夜灯.
constexpr std::string_view kAllowed[] = {"治愈系", "被治愈", "很治愈", "超治愈", "好治愈", "太治愈", "治愈感"};

// clang-format on

std::string SuggestionOf(const SupplementEntry& e)
{
    std::string text;
    switch (e.rewrite) {
    case Rewrite::Replace: text = "改为“" + std::string(e.replacement) + "”"; break;
    case Rewrite::DeleteWord: text = "删去“" + std::string(e.word) + "”"; break;
    case Rewrite::DeleteClause: text = "删去含“" + std::string(e.word) + "”的整句"; break;
    }
    if (!e.note.empty()) text += "；" + std::string(e.note);
    return text;
}

struct Made {
    std::vector<std::string> entries;
    std::vector<std::string> suggestions;
    std::vector<std::string> platformEntries;
    std::vector<std::string> platformSuggestions;
    std::unordered_map<std::string_view, const SupplementEntry*> byEntry;
    std::unordered_map<const SupplementEntry*, std::string_view> suggestionOf;
};

const Made& TheMade()
{
    static const Made made = [] {
        Made m;
        m.entries.reserve(std::size(kEntries));
        for (const SupplementEntry& e : kEntries) {
            m.entries.push_back(std::string(e.word) + "=" + std::string(e.category->name));
            m.suggestions.push_back(SuggestionOf(e));
        }
        for (std::size_t i = 0; i < std::size(kEntries); ++i) m.byEntry.emplace(m.entries[i], &kEntries[i]);
        for (const PlatformList& platform : kPlatforms) {
            for (const SupplementEntry& e : platform.entries) {
                m.platformEntries.push_back(std::string(e.word) + "=" + std::string(e.category->name));
                m.platformSuggestions.push_back(SuggestionOf(e));
            }
        }
        std::size_t at = 0;
        for (const PlatformList& platform : kPlatforms) {
            for (const SupplementEntry& e : platform.entries) {
                m.byEntry.emplace(m.platformEntries[at], &e);
                m.suggestionOf.emplace(&e, m.platformSuggestions[at]);
                ++at;
            }
        }
        for (std::size_t i = 0; i < std::size(kEntries); ++i) m.suggestionOf.emplace(&kEntries[i], m.suggestions[i]);
        return m;
    }();
    return made;
}

}  // namespace

std::span<const SupplementCategory> SupplementCategories()
{
    return kCategories;
}

std::span<const SupplementEntry> SupplementEntries()
{
    return kEntries;
}

const std::vector<std::string>& SupplementListEntries()
{
    return TheMade().entries;
}

std::span<const std::string_view> SupplementAllowed()
{
    return kAllowed;
}

const SupplementEntry* FindSupplementEntry(std::string_view entry)
{
    const Made& made = TheMade();
    const auto found = made.byEntry.find(entry);
    return found == made.byEntry.end() ? nullptr : found->second;
}

std::string_view SupplementSuggestion(const SupplementEntry& entry)
{
    const Made& made = TheMade();
    const auto found = made.suggestionOf.find(&entry);
    return found == made.suggestionOf.end() ? std::string_view() : found->second;
}

std::span<const PlatformList> PlatformLists()
{
    return kPlatforms;
}

const PlatformList* FindPlatformList(std::string_view id)
{
    for (const PlatformList& platform : kPlatforms) {
        if (platform.id == id) return &platform;
    }
    return nullptr;
}

std::vector<std::string> PlatformListEntries(const PlatformList& list)
{
    std::vector<std::string> out;
    for (const SupplementEntry& e : list.entries) out.push_back(std::string(e.word) + "=" + std::string(e.category->name));
    return out;
}

Advice SupplementAdvice(const SupplementEntry& entry)
{
    const SupplementCategory& c = *entry.category;
    return Advice{c.severity, c.basis, c.penalty, c.rule, SupplementSuggestion(entry), entry.allowedWhen};
}

}  // namespace verbalint
