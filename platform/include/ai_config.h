// Node configuration: an ordered list of named string items.
#ifndef AI_HOST_AI_CONFIG_H
#define AI_HOST_AI_CONFIG_H

#include <string>
#include <vector>

namespace norvi {

class AIConfigItem {
public:
    void set_name(const std::string& name) { name_ = name; }
    void set_value(const std::string& value) { value_ = value; }
    const std::string& name() const { return name_; }
    const std::string& value() const { return value_; }

private:
    std::string name_;
    std::string value_;
};

class AIConfig {
public:
    static const AIConfig& default_instance();

    int items_size() const { return static_cast<int>(items_.size()); }
    // Item by index; an index outside the list yields an empty item.
    const AIConfigItem& items(int index) const;
    AIConfigItem* add_items();

private:
    std::vector<AIConfigItem> items_;
};

struct AIModelDescription {
    std::string name;
    std::string path;
};

}  // namespace norvi

#endif
