/**
 * @file ai_config.h
 * @brief Node configuration: an ordered list of named string items.
 */
#ifndef AI_HOST_AI_CONFIG_H
#define AI_HOST_AI_CONFIG_H

#include <string>
#include <vector>

namespace norvi {

/// One named item of a node configuration.
class AIConfigItem {
public:
    /// Sets the item's name.
    /// @param name The new name.
    void set_name(const std::string& name) { name_ = name; }
    /// Sets the item's value.
    /// @param value The new value.
    void set_value(const std::string& value) { value_ = value; }
    /// The item's name.
    const std::string& name() const { return name_; }
    /// The item's value.
    const std::string& value() const { return value_; }

private:
    std::string name_;
    std::string value_;
};

/// A node configuration; the library passes a copy of default_instance() to its nodes.
class AIConfig {
public:
    /// The host's default configuration (no items).
    static const AIConfig& default_instance();

    /// Number of items.
    int items_size() const { return static_cast<int>(items_.size()); }
    /**
     * @brief Item by index.
     * @param index Position in the list, from 0.
     * @return The item; an empty item for an index outside the list.
     */
    const AIConfigItem& items(int index) const;
    /// Appends an empty item and returns it for filling in.
    AIConfigItem* add_items();

private:
    std::vector<AIConfigItem> items_;
};

/// A model a node may be given at Init; the library's nodes take none.
struct AIModelDescription {
    std::string name;  ///< Name of the model.
    std::string path;  ///< Where the model is stored.
};

}  // namespace norvi

#endif
