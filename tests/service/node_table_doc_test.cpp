#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/odx_node_table.h"

namespace norvi {
namespace {

// docs/architecture.md draws the node table between these two lines; the test renders
// the table and compares, so the drawing cannot drift from the code. On a change of the
// table, paste the rendering the failure prints.
constexpr const char* kBegin = "<!-- drawn from the node table: begin -->\n";
constexpr const char* kEnd = "<!-- drawn from the node table: end -->\n";

const char* RouteName(OdxFrameRoute route)
{
    switch (route) {
        case OdxFrameRoute::kPhotoInput:
            return "photo input (inputType 0)";
        case OdxFrameRoute::kSingleImage:
            return "single image (processType 0)";
        case OdxFrameRoute::kCoverImage:
            return "cover image (processType 1, isCoverImage 1)";
        case OdxFrameRoute::kPeopleCapture:
            return "capture of people (processType 1, BestMomentScene 0)";
        case OdxFrameRoute::kPetCapture:
            return "capture of pets (processType 1, BestMomentScene not 0)";
        case OdxFrameRoute::kReflectionRemoval:
            return "reflection removal (processType 2)";
        case OdxFrameRoute::kPersonRemoval:
            return "person removal (processType 3)";
        case OdxFrameRoute::kNone:
            break;
    }
    return "any other processType";
}

const char* SamplingName(OdxSampling sampling)
{
    switch (sampling) {
        case OdxSampling::kPeopleSampled:
            return " (sampled frames)";
        case OdxSampling::kEveryThirdFrame:
            return " (every third frame)";
        case OdxSampling::kEveryFrame:
            break;
    }
    return "";
}

void DrawEvents(std::ostringstream& out)
{
    for (const OdxNodeContract& producer : NodeTable()) {
        for (const char* event : producer.produces) {
            bool heard = false;
            for (const OdxNodeContract& consumer : NodeTable()) {
                for (const char* consumed : consumer.consumes) {
                    if (std::string(consumed) == event) {
                        out << "    " << producer.node << " -- " << event << " --> " << consumer.node << "\n";
                        heard = true;
                    }
                }
            }
            if (!heard) {
                out << "    " << producer.node << " -- " << event << " --> unheard([no subscriber])\n";
            }
        }
    }
}

void DrawStores(std::ostringstream& out)
{
    for (const OdxNodeContract& row : NodeTable()) {
        for (OdxStore store : row.writes) {
            out << "    " << row.node << " ==> " << StoreName(store) << "[(" << StoreName(store) << ")]\n";
        }
    }
    for (const OdxNodeContract& row : NodeTable()) {
        for (OdxStore store : row.reads) {
            out << "    " << StoreName(store) << " -.-> " << row.node << "\n";
        }
    }
}

void DrawRoutes(std::ostringstream& out)
{
    out << "| Frame | Nodes whose Process runs, in order |\n|---|---|\n";
    for (OdxFrameRoute route :
         {OdxFrameRoute::kPhotoInput, OdxFrameRoute::kSingleImage, OdxFrameRoute::kCoverImage,
          OdxFrameRoute::kPeopleCapture, OdxFrameRoute::kPetCapture, OdxFrameRoute::kReflectionRemoval,
          OdxFrameRoute::kPersonRemoval, OdxFrameRoute::kNone}) {
        out << "| " << RouteName(route) << " |";
        const char* separator = " ";
        for (const OdxFrameStep& step : FrameSteps(route)) {
            out << separator << step.node << SamplingName(step.sampling);
            separator = ", ";
        }
        out << (FrameSteps(route).empty() ? " none |\n" : " |\n");
    }
}

std::string DrawNodeTable()
{
    std::ostringstream out;
    out << kBegin << "```mermaid\nflowchart LR\n";
    DrawEvents(out);
    DrawStores(out);
    out << "```\n\n";
    DrawRoutes(out);
    out << kEnd;
    return out.str();
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(NodeTableDoc, ArchitectureDocDrawsTheTable)
{
    const std::string doc = ReadFile(std::string(ONDRIX_TEST_DATA_DIR) + "/../../docs/architecture.md");
    ASSERT_FALSE(doc.empty()) << "docs/architecture.md not found";
    const size_t begin = doc.find(kBegin);
    const size_t end = doc.find(kEnd);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string drawn = doc.substr(begin, end + std::string(kEnd).size() - begin);
    EXPECT_EQ(drawn, DrawNodeTable());
}

}  // namespace
}  // namespace norvi
