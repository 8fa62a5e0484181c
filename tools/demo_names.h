#pragma once
// Patient names as a registration desk meets them: common surnames weighted by how often
// they occur, given names of one or two characters drawn with a long-tailed weighting.
// The demo generator, orvane-load and the patient-search benchmark share this model so that
// searches hit the demo's names with the demo's frequencies.

#include <array>
#include <random>
#include <string>

namespace orvane::demo {

// Common surnames with their approximate share in tenths of a percent.
inline constexpr std::array<std::pair<const char*, int>, 60> kSurnames{{
    {"王", 72}, {"李", 72}, {"张", 68}, {"刘", 54}, {"陈", 45}, {"杨", 31}, {"黄", 22},
    {"赵", 22}, {"吴", 20}, {"周", 19}, {"徐", 16}, {"孙", 15}, {"马", 15}, {"朱", 14},
    {"胡", 13}, {"郭", 12}, {"何", 11}, {"高", 11}, {"林", 10}, {"罗", 9},  {"郑", 8},
    {"梁", 8},  {"谢", 7},  {"宋", 7},  {"唐", 7},  {"许", 6},  {"韩", 6},  {"冯", 6},
    {"邓", 6},  {"曹", 6},  {"彭", 5},  {"曾", 5},  {"肖", 5},  {"田", 5},  {"董", 5},
    {"袁", 4},  {"潘", 4},  {"于", 4},  {"蒋", 4},  {"蔡", 4},  {"余", 4},  {"杜", 4},
    {"叶", 4},  {"程", 4},  {"苏", 3},  {"魏", 3},  {"吕", 3},  {"丁", 3},  {"任", 3},
    {"沈", 3},  {"姚", 3},  {"卢", 3},  {"姜", 3},  {"崔", 3},  {"钟", 3},  {"谭", 3},
    {"陆", 3},  {"汪", 3},  {"范", 3},  {"金", 3},
}};

// Characters of given names, most frequent first.
inline constexpr std::array<const char*, 120> kGivenChars{
    "伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛",
    "明", "超", "秀", "霞", "平", "刚", "桂", "英", "华", "玉", "萍", "红", "燕", "文", "辉",
    "建", "国", "志", "海", "峰", "鹏", "飞", "云", "兰", "凤", "梅", "琳", "婷", "雪", "慧",
    "晨", "宇", "浩", "博", "俊", "欣", "怡", "佳", "子", "轩", "涵", "睿", "雨", "思", "诗",
    "嘉", "晓", "林", "春", "秋", "冬", "松", "波", "宁", "亮", "新", "成", "兵", "斌", "鑫",
    "彬", "琴", "颖", "倩", "丹", "玲", "莉", "荣", "珍", "淑", "翠", "德", "福", "生", "龙",
    "金", "山", "水", "庆", "利", "清", "东", "瑞", "安", "康", "泽", "然", "凯", "阳", "晶",
    "璐", "蕾", "薇", "悦", "妍", "铭", "哲", "昊", "天", "一", "航", "帆", "源", "立", "永",
};

class NameMaker {
  public:
    NameMaker() : surname_(SurnameWeights()), given_(GivenWeights()) {}

    template <typename Rng>
    std::string operator()(Rng& rng) {
        std::string name = kSurnames[static_cast<std::size_t>(surname_(rng))].first;
        name += kGivenChars[static_cast<std::size_t>(given_(rng))];
        // About one person in five has a one-character given name.
        if (std::uniform_int_distribution<int>(0, 4)(rng) != 0)
            name += kGivenChars[static_cast<std::size_t>(given_(rng))];
        return name;
    }

  private:
    static std::discrete_distribution<int> SurnameWeights() {
        std::array<double, kSurnames.size()> w{};
        for (std::size_t i = 0; i < w.size(); ++i) w[i] = kSurnames[i].second;
        return {w.begin(), w.end()};
    }
    // A Zipf-like tail: the commonest character is about twenty times the rarest.
    static std::discrete_distribution<int> GivenWeights() {
        std::array<double, kGivenChars.size()> w{};
        for (std::size_t i = 0; i < w.size(); ++i) w[i] = 1.0 / (static_cast<double>(i) + 6.0);
        return {w.begin(), w.end()};
    }

    std::discrete_distribution<int> surname_, given_;
};

}  // namespace orvane::demo
