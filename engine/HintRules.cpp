// The hint rules. Each is kept narrow: it names the few words it applies to
// and the exact texts around them, so that a claim such as 全网销量第一,
// 最新技术 or 100%有效 never passes for a benign use.
#include "HintRules.h"

namespace verbalint::hints {
namespace {

// clang-format off

// ---- Ordinals and time words: 第一次, 第一步, 第一时间 ----------------------
constexpr std::string_view kFirst[] = {"第一"};
constexpr std::string_view kOrdinalAfter[] = {
    "次", "步", "天", "时间", "眼", "口", "印象", "感觉", "感受", "反应", "遍", "回", "晚", "顿",
    "周", "年", "夜", "页", "章", "层", "集", "关", "节", "课", "阶段", "道工序", "单", "站",
    "轮", "季", "期", "部分", "排", "行", "条", "点", "项", "件事"};

// ---- Review language: 唯一的不足 -------------------------------------------
constexpr std::string_view kOnly[] = {"唯一"};
constexpr std::string_view kFlawAfter[] = {
    "不足", "缺点", "遗憾", "不好", "不满", "不便", "问题", "槽点", "扣分", "美中不足", "吐槽",
    "需要注意", "要注意", "需注意", "注意的", "的注意事项",
    "的不足", "的缺点", "的遗憾", "的不好", "的问题", "的槽点", "不满意", "让人不满", "觉得不"};

// ---- Advice: 最好冷藏, 最好不要 -----------------------------------------------
constexpr std::string_view kBest[] = {"最好"};
constexpr std::string_view kAdviceAfter[] = {
    "不要", "别", "不", "先", "提前", "还是", "尽快", "尽早", "早点", "趁热", "冷藏", "冷冻",
    "密封", "当天", "在", "于", "及时", "避免", "选择", "搭配", "配合", "多", "少", "能", "每天",
    "放", "自己", "带", "预约", "打电话", "直接", "早", "再", "问", "咨询", "按", "根据", "参考",
    "量", "试", "加", "洗", "晾", "手洗", "阴干", "使用前", "去", "找", "订", "住在", "叫", "备",
    "冷水", "温水", "常温", "阴凉", "避光", "干洗", "机洗", "平铺", "清洗", "存放", "保存", "置于",
    "放置", "开封", "佩戴", "平放", "竖放"};

// ---- Enumerations: 第一，…；第二，… ------------------------------------------
constexpr std::string_view kEnumerationAfter[] = {"，", ",", "、", "：", ":", "是", "步", "点"};

// ---- Usage and storage tips: 最佳赏味期 -------------------------------------
constexpr std::string_view kOptimal[] = {"最佳"};
constexpr std::string_view kUsageAfter[] = {
    "赏味期", "赏味时间", "食用期", "食用时间", "食用温度", "饮用期", "饮用时间", "饮用温度",
    "冲泡温度", "使用温度", "使用时间", "保存温度", "储存温度", "储藏温度", "观赏期", "花期",
    "采摘期", "播种期", "种植期", "适饮期"};

// ---- A stated date or season: 2024年最新款 ---------------------------------
constexpr std::string_view kNewest[] = {"最新"};
constexpr std::string_view kReleaseAfter[] = {
    "款", "版", "型号", "上市", "发布", "一代", "批", "到货", "系列", "配色", "花色", "包装",
    "批次", "生产", "日期"};

// ---- Rated limits: 最大承重, 最高支持1TB -------------------------------------
constexpr std::string_view kLimits[] = {"最大", "最高", "最低", "精确"};
constexpr std::string_view kRatedAfter[] = {
    "承重", "载重", "负重", "承载", "负载", "温度", "耐温", "水温", "功率", "功耗", "容量",
    "转速", "速度", "风速", "时速", "电流", "电压", "输出", "输入", "分辨率", "刷新率", "亮度",
    "风量", "扬程", "压力", "耐压", "水压", "续航", "存储", "内存", "扩展", "尺寸", "宽度", "高度",
    "长度", "深度", "直径", "行程", "量程", "流量", "频率", "像素", "带宽", "传输", "读取", "写入",
    "充电", "电量", "可调", "调节", "档位", "拉力", "扭矩", "载客", "载荷", "工作温度", "使用温度",
    "耐受温度", "适用温度", "储存温度", "可承受", "可容纳", "容纳", "倍率", "放大", "变焦"};

// ---- Composition labels: 100%棉 --------------------------------------------
constexpr std::string_view kPercent[] = {"100%", "百分百"};

// ---- Negation: 不含激素 -------------------------------------------------------
constexpr std::string_view kSubstances[] = {
    "激素", "荷尔蒙", "雌性激素", "雄性激素", "抗生素", "药物", "中草药", "细菌", "真菌",
    "念珠菌", "厌氧菌"};
constexpr std::string_view kNegations[] = {
    "不含", "不含有", "无", "不添加", "未添加", "零添加", "0添加", "无添加", "不加", "没有添加",
    "拒绝添加", "不使用", "未使用", "免添加", "未检出", "不得检出", "无任何", "不含任何",
    "不添加任何", "没有任何"};

// ---- Required notices: 本品不能代替药物 ---------------------------------------
constexpr std::string_view kDrug[] = {"药物"};
constexpr std::string_view kNoticeBefore[] = {"不能代替", "不可代替", "不能替代", "不可替代"};

// ---- Trademarks and product names: 永久牌, 万能胶 -----------------------------
constexpr std::string_view kBrandish[] = {"永久", "万能", "王牌", "旺财", "金牌", "名牌", "高档", "极致"};
constexpr std::string_view kBrandAfter[] = {"牌"};
constexpr std::string_view kAllPurpose[] = {"万能"};
constexpr std::string_view kProductAfter[] = {
    "胶", "胶水", "表", "钥匙", "轮", "充", "插座", "插头", "转换头", "转换插头", "转接头", "遥控器",
    "扳手", "螺丝刀", "接头", "充电器", "开瓶器", "夹", "支架", "角尺", "贴"};
constexpr std::string_view kMarkAfter[] = {"®", "™", "（R）", "(R)"};

// ---- Recognised titles: 国家级非物质文化遗产, 中华老字号 ------------------------
constexpr std::string_view kNational[] = {"国家级"};
constexpr std::string_view kTitleAfter[] = {
    "非物质文化遗产", "非遗", "重点保护", "自然保护区", "风景名胜区", "森林公园", "地质公园",
    "湿地公园", "文物保护单位", "重点文物保护单位", "高新技术企业", "专精特新", "重点实验室",
    "技能大师工作室", "农业产业化重点龙头企业", "重点龙头企业", "示范区", "示范基地",
    "工程技术研究中心", "企业技术中心", "工业设计中心", "绿色工厂", "传承人", "代表性传承人",
    "代表性项目", "贫困县", "经济技术开发区", "高新区", "旅游度假区", "5A级"};
constexpr std::string_view kTimeHonoured[] = {"老字号"};
constexpr std::string_view kTitleBefore[] = {"中华"};

// ---- Safety equipment and warnings: 安全座椅, 防止烫伤 ------------------------
constexpr std::string_view kSafe[] = {"安全"};
constexpr std::string_view kSafetyAfter[] = {
    "座椅", "带", "帽", "锁", "阀", "扣", "栓", "出口", "通道", "须知", "提示", "注意事项", "距离",
    "气囊", "围栏", "护栏", "锤", "门", "标志", "警示", "绳", "网", "鞋", "裤", "别针", "套", "插座",
    "开关", "感", "起见", "问题", "隐患", "意识", "检查", "员"};
constexpr std::string_view kSafetyBefore[] = {
    "注意", "行车", "交通", "用电", "消防", "出行", "人身", "财产", "信息", "网络", "数据", "账号",
    "账户", "支付", "隐私"};
constexpr std::string_view kInjuries[] = {"烫伤", "烧伤", "冻伤", "刀伤"};
constexpr std::string_view kWarningBefore[] = {
    "防止", "小心", "谨防", "以免", "避免", "当心", "注意", "以防", "防", "造成", "导致",
    "防止被", "小心被", "谨防被", "以免被", "避免被", "当心被", "以防被"};

// ---- Devices and accounts: 激活码 ----------------------------------------------
constexpr std::string_view kActivate[] = {"激活"};
constexpr std::string_view kActivationAfter[] = {
    "码", "卡", "账号", "账户", "方式", "流程", "步骤", "教程", "期限", "日期", "链接", "按钮", "键"};
constexpr std::string_view kActivationBefore[] = {
    "账号", "账户", "设备", "系统", "会员", "软件", "电池", "手机", "电脑", "注册并", "扫码", "联网"};

// ---- Words that straddle two words: 护身 in 保护身体 ----------------------------
// Only names of effects, ailments and charms are looked up in the segmenter:
// they are the words that ordinary text runs across by accident, and asking
// for every result would cost the check several times its own time.
constexpr std::string_view kContentCategories[] = {
    "迷信用语", "疑似医疗用语", "化妆品虚假宣传用语",
    // The supplement's: 美白 in 完美白色.
    "特殊化妆品功效宣称", "化妆品医疗宣称", "疾病与治疗宣称", "微生物名称", "迷信宣称"};

// ---- Guarantees denied: 不能保证无副作用 ---------------------------------------
constexpr std::string_view kGuarantees[] = {"无副作用", "零副作用", "零风险", "保证有效", "一次见效", "立竿见影"};
constexpr std::string_view kDenials[] = {
    "不能保证", "无法保证", "不保证", "不承诺", "不代表", "并非", "不是", "不等于", "不可能", "没有所谓的"};

constexpr Rule kRules[] = {
    {"ordinal", "序数词\"%s\"，非排名用语", Test::Follows, kFirst, kOrdinalAfter},
    {"enumeration", "列举中的\"%s\"，后文接着\"第二\"", Test::Enumeration, kFirst, kEnumerationAfter},
    {"review_flaw", "评价中的\"%s\"，指缺点而非独有", Test::Follows, kOnly, kFlawAfter},
    {"advice", "建议语气\"%s\"，非比较用语", Test::Follows, kBest, kAdviceAfter},
    {"usage_tip", "使用或保存提示\"%s\"", Test::Follows, kOptimal, kUsageAfter},
    {"dated", "注明了时间的\"%s\"", Test::DatedRelease, kNewest, kReleaseAfter},
    {"rated_limit", "规格参数\"%s\"", Test::RatedLimit, kLimits, kRatedAfter},
    {"composition", "成分标注\"%s\"", Test::Composition, kPercent, {}},
    {"negation", "否定用法\"%s\"", Test::Negated, kSubstances, kNegations},
    {"notice", "规定的提示语\"%s\"", Test::Precedes, kDrug, kNoticeBefore},
    {"denied", "否认的保证\"%s\"，非效果承诺", Test::Precedes, kGuarantees, kDenials},
    {"trademark", "商标或产品名\"%s\"", Test::Follows, kBrandish, kBrandAfter},
    {"trademark", "商标或产品名\"%s\"", Test::Follows, kAllPurpose, kProductAfter},
    {"trademark", "商标或产品名\"%s\"", Test::Follows, {}, kMarkAfter},
    {"title", "经认定的称号\"%s\"，需保留认定文件", Test::Follows, kNational, kTitleAfter},
    {"title", "经认定的称号\"%s\"，需保留认定文件", Test::Precedes, kTimeHonoured, kTitleBefore},
    {"safety", "安全设施或安全提示\"%s\"", Test::Follows, kSafe, kSafetyAfter},
    {"safety", "安全设施或安全提示\"%s\"", Test::Precedes, kSafe, kSafetyBefore},
    {"safety", "安全设施或安全提示\"%s\"", Test::Precedes, kInjuries, kWarningBefore},
    {"device", "设备或账号用语\"%s\"，与功效无关", Test::Follows, kActivate, kActivationAfter},
    {"device", "设备或账号用语\"%s\"，与功效无关", Test::Precedes, kActivate, kActivationBefore},
    {"word_boundary", "词语跨词边界：\"%s\"中的\"%w\"不成词", Test::Boundary, {}, {}, kContentCategories},
};

constexpr std::string_view kMaterials[] = {
    "纯棉", "全棉", "精梳棉", "长绒棉", "有机棉", "棉", "绵羊毛", "羊毛", "山羊绒", "羊绒", "羊驼毛",
    "马海毛", "兔毛", "桑蚕丝", "蚕丝", "真丝", "亚麻", "苎麻", "大麻", "麻", "涤纶", "聚酯纤维",
    "锦纶", "尼龙", "氨纶", "粘胶纤维", "粘胶", "粘纤", "莫代尔", "天丝", "莱赛尔", "腈纶",
    "竹纤维", "头层牛皮", "牛皮", "羊皮", "猪皮", "白鸭绒", "白鹅绒", "鸭绒", "鹅绒", "纯铜",
    "黄铜", "紫铜", "铜", "纯银", "不锈钢", "铝合金", "钛", "实木", "橡木", "松木", "榉木",
    "天然乳胶", "乳胶", "硅胶", "橡胶", "聚乙烯", "聚丙烯", "PP", "PE", "ABS", "PET", "PVC",
    "TPU", "cotton", "Cotton", "COTTON", "原浆", "纯果汁", "果汁", "生牛乳", "牛乳", "可可脂",
    "阿拉比卡", "羊毛纤维", "棉纤维"};

constexpr std::string_view kUnits[] = {
    "mAh", "mA", "Ah", "kWh", "kW", "KW", "W", "w", "瓦", "千瓦", "V", "伏", "A", "安",
    "kg", "KG", "Kg", "mg", "g", "G", "t", "吨", "公斤", "千克", "斤", "克",
    "℃", "°C", "°", "度", "kHz", "MHz", "GHz", "Hz", "hz", "赫兹", "rpm", "r/min", "转",
    "km/h", "km", "mm", "cm", "m", "公里", "千米", "毫米", "厘米", "米",
    "ml", "mL", "ML", "L", "l", "毫升", "升", "TB", "T", "GB", "MB", "Mbps", "Gbps", "M", "K", "P",
    "p", "fps", "帧", "英寸", "寸", "分钟", "小时", "h", "秒", "s", "dB", "分贝", "lm", "流明",
    "N", "牛", "MPa", "kPa", "Pa", "bar", "psi", "人", "座", "层", "档", "挡", "级"};

constexpr std::string_view kLimitConnectors[] = {
    "支持", "可达", "达到", "达", "可", "至", "到", "为", "：", ":", "约", "是", " "};

constexpr std::string_view kSeasons[] = {
    "春季", "夏季", "秋季", "冬季", "春款", "夏款", "秋款", "冬款", "春夏", "秋冬", "早春",
    "初春", "初夏", "初秋", "晚秋", "春装", "夏装", "秋装", "冬装", "今年", "本季", "当季", "上市时间"};

constexpr std::string_view kListSeparators[] = {"、", "/", "和", "及", "或", "与"};

// clang-format on

}  // namespace

std::span<const Rule> Rules()
{
    return kRules;
}
std::span<const std::string_view> Materials()
{
    return kMaterials;
}
std::span<const std::string_view> Units()
{
    return kUnits;
}
std::span<const std::string_view> LimitConnectors()
{
    return kLimitConnectors;
}
std::span<const std::string_view> Seasons()
{
    return kSeasons;
}
std::span<const std::string_view> ListSeparators()
{
    return kListSeparators;
}

}  // namespace verbalint::hints
