// page.js - the script of the run report page.
//
// Reads the run from the data island (the element run-data, a JSON
// document; see tools/report/html_page.h for its shape) and builds the page:
// the facts and outcome of the run, bar charts of records per rule and per
// field, the strip of where in the file the errors fall, the rules table and
// the errors table with its filter, sort, pages and record view.  The index
// of a batch has a page and a script of its own (index.js); a crosscheck
// island ("crosscheck", from vora crosscheck) gives the findings of two
// returns.
//
// The filter lives in the address fragment (#rule=24962&field=ACT1&line=120),
// so that a link opens the same view; a change of the filter rewrites the
// fragment, and a change of the fragment sets the filter.
//
// Every text of the run reaches the document through text nodes, never as
// markup.  When it has finished, the page sets window.voraPage.ready.
(function () {
  "use strict";

  const SVG_NS = "http://www.w3.org/2000/svg";
  const PAGE_SIZE = 100;
  const CHART_BARS = 15;
  const PRINT_RULES = 5;
  const PRINT_ROWS = 20;
  const number = new Intl.NumberFormat("en-GB");

  window.voraPage = { ready: false };

  // ---- Small helpers ----------------------------------------------------

  // Elements, HTML and SVG (voraBuild, dom.js).
  function h(tag, attrs, children) {
    return voraBuild(null, tag, attrs, children);
  }

  function s(tag, attrs, children) {
    return voraBuild(SVG_NS, tag, attrs, children);
  }

  function fmt(n) {
    return typeof n === "number" && isFinite(n) ? number.format(n) : "\u2013";
  }

  function share(part, whole) {
    if (!whole) return "\u2013";
    const p = (100 * part) / whole;
    return (p >= 10 || p === 0 ? p.toFixed(0) : p.toFixed(1)) + "\u00a0%";
  }

  function plural(n, one, many) {
    return fmt(n) + " " + (n === 1 ? one : many);
  }

  function isError(severity) {
    return severity >= 10;
  }

  function severityWord(severity) {
    if (isError(severity)) return "error";
    if (severity >= 1) return "warning";
    return "none";
  }

  function severityCell(severity) {
    const word = severityWord(severity);
    return h("td", { class: "sev sev-" + word }, [String(severity) + " " + word]);
  }

  // Shows a value as it stands in the record: spaces kept, control
  // characters as \xNN in a marked span, the empty value said in words.
  function valueNode(value) {
    if (value === undefined || value === null) return h("span", { class: "empty", text: "(none)" });
    const text = String(value);
    if (text === "") return h("span", { class: "empty", text: "(empty)" });
    const node = h("span", { class: "value" });
    let plain = "";
    for (let i = 0; i < text.length; i++) {
      const code = text.charCodeAt(i);
      if (code < 32 || (code >= 127 && code < 160)) {
        if (plain) node.appendChild(document.createTextNode(plain));
        plain = "";
        const hex = code.toString(16).toUpperCase();
        node.appendChild(h("span", { class: "ctl", text: "\\x" + (hex.length < 2 ? "0" : "") + hex }));
      } else plain += text[i];
    }
    if (plain) node.appendChild(document.createTextNode(plain));
    return node;
  }

  function list(value) {
    return Array.isArray(value) ? value : [];
  }

  function num(value) {
    const n = Number(value);
    return isFinite(n) ? n : 0;
  }

  // ---- The outcome ------------------------------------------------------

  const OUTCOMES = {
    clean: "Clean",
    errors: "Errors found",
    "error-limit": "Stopped at the error limit",
    "structure-errors": "Data structure errors",
    incomplete: "Incomplete run",
    empty: "Empty: no records",
    unreadable: "Could not be read"
  };

  function outcomeKey(outcome) {
    return Object.prototype.hasOwnProperty.call(OUTCOMES, outcome) ? outcome : "incomplete";
  }

  // The sentence for an outcome when the run does not bring its own.
  function outcomeSentence(run) {
    switch (run.outcome) {
      case "clean":
        return "No error was found in " + plural(num(run.records), "record", "records") + ".";
      case "errors":
        return plural(num(run.errors), "error", "errors") + " in " + plural(num(run.records), "record", "records") + ".";
      case "error-limit":
        return (
          "The run stopped at the error limit" +
          (run.stopped_at_line ? " at line " + fmt(run.stopped_at_line) : "") +
          "; the rest of the file was not validated."
        );
      case "structure-errors":
        return "Lines with a broken structure were let through; they are listed below.";
      case "empty":
        return "The data file holds no records: nothing to submit.";
      default:
        return "The error report and the information file do not agree, or the run has no counts.";
    }
  }

  // ---- The run's facts ---------------------------------------------------

  const FORMATS = { comma: "comma-separated", tab: "tab-separated", fixed: "fixed-length" };
  const LAYOUTS = {
    standard: "standard",
    explain: "with messages (-x)",
    raw: "raw (-r)",
    database: "for a database (-h)",
    verbose: "verbose (-v)"
  };

  function renderFacts(run) {
    const counted = run.records !== null && run.records !== undefined;
    const facts = [
      ["Program", [run.program, run.record ? " (" + run.record + " record)" : ""].join("")],
      ["Run", run.run_time],
      ["Country", run.country_text],
      ["Data file", run.data_file],
      ["Institution", run.institution],
      counted ? ["Records", fmt(num(run.records))] : ["Lines validated", run.validated_lines !== null && run.validated_lines !== undefined ? fmt(num(run.validated_lines)) : ""],
      counted ? ["Errors", fmt(num(run.errors))] : ["Errors", ""],
      counted ? ["Warnings", fmt(num(run.warnings))] : ["Warnings", ""],
      ["Checksum", run.checksum],
      ["Input format", FORMATS[run.format] || run.format],
      ["Report layout", LAYOUTS[run.layout] || run.layout],
      ["Warning level", run.warning_level],
      ["Switches", run.switches_text],
      ["Directory", run.directory_path || run.directory, "wide"],
      ["Command line", list(run.command_line).join(" "), "wide"]
    ];
    return h(
      "dl",
      { class: "facts" },
      facts
        .filter(function (f) {
          return f[1] !== undefined && f[1] !== null && f[1] !== "";
        })
        .map(function (f) {
          return h("div", { class: f[2] }, [h("dt", { text: f[0] }), h("dd", { text: f[1] })]);
        })
    );
  }

  function renderOutcome(run) {
    const key = outcomeKey(run.outcome);
    return h("section", { class: "outcome outcome-" + key, id: "outcome", "aria-label": "Outcome of the run" }, [
      h("span", { class: "verdict", text: OUTCOMES[key] }),
      h("span", {
        text:
          run.records === null && run.validated_lines !== null && run.validated_lines !== undefined
            ? plural(num(run.validated_lines), "line", "lines") + " validated before the stop"
            : plural(num(run.records), "record", "records") +
              ", " +
              plural(num(run.errors), "error", "errors") +
              ", " +
              plural(num(run.warnings), "warning", "warnings")
      }),
      h("p", { text: run.outcome_text || outcomeSentence(run) })
    ]);
  }

  // The text around a structure error's byte, the byte marked.
  function contextNode(b) {
    const text = String(b.context || "");
    const at = num(b.context_at);
    const length = b.byte === null || b.byte === undefined ? 0 : b.utf8 && b.code_point !== null ? utf8Length(b.code_point) : 1;
    return h("code", { class: "context" }, [
      b.context_cut_before ? "\u2026" : "",
      valueNode(asUtf8(text.slice(0, at))),
      h("mark", null, [valueNode(asUtf8(text.slice(at, at + length)))]),
      valueNode(asUtf8(text.slice(at + length))),
      b.context_cut_after ? "\u2026" : ""
    ]);
  }

  // A text of bytes (one character a byte) as the characters its bytes
  // write in UTF-8, or as it stands when they are not UTF-8.
  function asUtf8(bytes) {
    if (!/[\u0080-\u00ff]/.test(bytes)) return bytes;
    const array = new Uint8Array(bytes.length);
    for (let i = 0; i < bytes.length; i++) array[i] = bytes.charCodeAt(i) & 0xff;
    try {
      return new TextDecoder("utf-8", { fatal: true }).decode(array);
    } catch (e) {
      return bytes;
    }
  }

  function utf8Length(codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
  }

  // The byte of a structure error in hex, and the character it starts.
  function byteText(b) {
    if (b.byte === null || b.byte === undefined) return "";
    let text = b.byte_text || "";
    if (b.code_point !== null && b.code_point !== undefined && b.code_point >= 0xa0) text = String.fromCodePoint(b.code_point) + " \u2014 " + text;
    return text;
  }

  // Each structure error: where it is, its byte, the text around it and the fix.
  function renderStructure(run, structure) {
    const full = list(structure);
    const broken = full.length ? full : list(run.structure_errors);
    if (!broken.length) return null;
    const stopped = run.outcome === "structure-errors" && (run.records === null || run.records === undefined);
    return h("section", { class: "notice", id: "structure-errors", "aria-labelledby": "structure-heading" }, [
      h("h2", { id: "structure-heading", text: stopped ? "The line that stopped the run" : "Lines with a broken structure" }),
      h(
        "ol",
        { class: "structure" },
        broken.map(function (b) {
          const where = ["line " + fmt(num(b.line))];
          if (b.position) where.push("position " + fmt(num(b.position)));
          if (b.field_no) where.push("field " + b.field_no + " " + (b.field || ""));
          return h("li", { "data-line": b.line, "data-kind": b.kind || "" }, [
            h("strong", { class: "where", text: "line " + fmt(num(b.line)) + ": " + (b.text || "") }),
            b.kind ? h("p", { class: "place", text: where.join(", ") }) : null,
            b.byte !== null && b.byte !== undefined ? h("p", { class: "byte", text: byteText(b) }) : null,
            b.context ? contextNode(b) : null,
            b.fix ? h("p", { class: "fix", text: b.fix }) : null,
            b.repair ? h("p", { class: "command repair" }, ["Repair it: ", h("code", { text: b.repair })]) : null
          ]);
        })
      )
    ]);
  }

  // The likely causes of many errors, each with the command to try.
  function renderHints(hints) {
    const items = list(hints);
    if (!items.length) return null;
    return h("section", { id: "hints", "aria-labelledby": "hints-heading" }, [
      h("h2", { id: "hints-heading", text: "Likely causes" }),
      h(
        "ul",
        { class: "hints" },
        items.map(function (hint) {
          return h("li", { class: "hint", "data-kind": hint.kind }, [
            h("span", { class: "kind", text: hint.kind }),
            h("p", { text: hint.message || "" }),
            list(hint.lines).length
              ? h("p", {
                  class: "hint-lines",
                  text:
                    (list(hint.lines).length === 1 ? "Line " : "Lines ") +
                    list(hint.lines).map(fmt).join(", ") +
                    (num(hint.line_count) > list(hint.lines).length ? " (" + fmt(num(hint.line_count)) + " lines in all)" : "")
                })
              : null,
            list(hint.fields).length ? h("p", { class: "hint-fields", text: "Fields: " + list(hint.fields).join(", ") }) : null,
            hint.command
              ? h("p", { class: "command" }, [hint.source === "doctor" ? "Fix: " : "Try: ", h("code", { text: hint.command })])
              : null,
            list(hint.rules).length
              ? h(
                  "p",
                  { class: "hint-rules" },
                  ["Rules: "].concat(
                    list(hint.rules).map(function (rule, i) {
                      return h("a", { href: "#rule=" + rule, text: (i ? ", " : "") + rule });
                    })
                  )
                )
              : null
          ]);
        })
      )
    ]);
  }

  // What changed since the run compared with.
  function renderSince(since, run) {
    if (!since) return null;
    const here = run && run.records !== null && run.records !== undefined ? "; this run " + plural(num(run.records), "record", "records") : "";
    const counts =
      num(since.records) || num(since.errors)
        ? " (" + plural(num(since.records), "record", "records") + ", " + plural(num(since.errors), "error", "errors") + here + ")"
        : "";
    return h("p", { class: "since", id: "since" }, [
      "Since the run of " + (since.run_time || "an earlier run") + counts + ": " + fmt(num(since.fixed)) + " fixed, ",
      num(since.removed) ? fmt(num(since.removed)) + " removed with their records, " : "",
      num(since.new) ? h("a", { href: "#new=1", text: fmt(num(since.new)) + " new" }) : "0 new",
      ", " + fmt(num(since.open)) + " still open."
    ]);
  }

  // A small chart of the errors of each run of the history.
  function historyChart(history) {
    const runs = list(history);
    if (runs.length < 2) return null;
    const width = 360;
    const height = 120;
    const top = 10;
    const bottom = 20;
    const most = Math.max.apply(null, runs.map(function (r) { return num(r.errors); }).concat([1]));
    const mostRecords = Math.max.apply(null, runs.map(function (r) { return num(r.records); }).concat([1]));
    const step = width / runs.length;
    const half = Math.max(1, (step - 6) / 2);
    // Each run: its errors, and beside them its records (each on its own
    // scale), so that a return that lost half its records shows it.
    const bars = runs.map(function (r, i) {
      const tall = ((height - top - bottom) * num(r.errors)) / most;
      const tallRecords = ((height - top - bottom) * num(r.records)) / mostRecords;
      return s("g", null, [
        s("title", { text: (r.run_time || "run " + (i + 1)) + ": " + plural(num(r.errors), "error", "errors") + " in " + plural(num(r.records), "record", "records") }),
        s("rect", { class: i === runs.length - 1 ? "bar this-run" : "bar", x: i * step + 2, y: height - bottom - tall, width: half, height: Math.max(0, tall) }),
        s("rect", { class: "records", x: i * step + 4 + half, y: height - bottom - tallRecords, width: half, height: Math.max(0, tallRecords) }),
        s("text", { class: "bar-value", x: i * step + 2 + half / 2, y: height - bottom - tall - 2, "text-anchor": "middle", text: fmt(num(r.errors)) }),
        s("text", { class: "bar-value records", x: i * step + 4 + half * 1.5, y: height - bottom - tallRecords - 2, "text-anchor": "middle", text: fmt(num(r.records)) }),
        s("text", { class: "bar-value", x: i * step + step / 2, y: height - 6, "text-anchor": "middle", text: String(r.run_time || "").slice(5) })
      ]);
    });
    return h("figure", { class: "chart", id: "chart-history" }, [
      h("figcaption", { text: "Errors and records per run (" + plural(runs.length, "run", "runs") + ", the last is this one)" }),
      s("svg", {
        viewBox: "0 0 " + width + " " + height,
        role: "img",
        "aria-label": "Errors and records per run: " + runs.map(function (r) { return fmt(num(r.errors)) + " errors in " + fmt(num(r.records)) + " records"; }).join(", ")
      }, bars)
    ]);
  }

  function renderNotices(run) {
    const nodes = [];
    if (run.data_changed) {
      nodes.push(
        h("p", {
          class: "notice",
          id: "data-changed",
          text:
            "The data file has changed since the run (its checksum differs from the information file's), " +
            "so the records are not shown."
        })
      );
    }
    return nodes;
  }

  // ---- Charts -------------------------------------------------------------

  // A horizontal bar chart of the items with a count above 0, the largest
  // first, at most CHART_BARS bars.  Each bar links to the errors filtered
  // to it and has a title that says it in words.
  function barChart(id, caption, items, describe) {
    let shown = items
      .filter(function (item) {
        return item.count > 0;
      })
      .sort(function (a, b) {
        return b.count - a.count || a.order - b.order;
      });
    const rest = shown.length - CHART_BARS;
    shown = shown.slice(0, CHART_BARS);
    const figure = h("figure", { id: id }, [h("figcaption", { text: caption })]);
    if (!shown.length) {
      figure.appendChild(h("p", { class: "chart-note", text: "Nothing to show: no record broke a rule." }));
      return figure;
    }
    const max = shown[0].count;
    const labelWidth = 150;
    const barWidth = 360;
    const rowHeight = 22;
    const width = labelWidth + barWidth + 80;
    const height = shown.length * rowHeight + 4;
    const chart = s("svg", {
      class: "chart",
      viewBox: "0 0 " + width + " " + height,
      width: width,
      height: height,
      role: "group",
      "aria-label": caption
    });
    shown.forEach(function (item, i) {
      const y = i * rowHeight + 2;
      const w = Math.max(2, Math.round((barWidth * item.count) / max));
      let words = describe(item);
      chart.appendChild(
        s("a", { href: item.href, "aria-label": words }, [
          s("title", { text: words }),
          s("text", { x: labelWidth - 8, y: y + 14, "text-anchor": "end", text: item.label }),
          s("rect", {
            class: item.warning ? "bar bar-warning" : "bar",
            x: labelWidth,
            y: y + 2,
            width: w,
            height: rowHeight - 6,
            rx: 2
          }),
          s("text", { x: labelWidth + w + 6, y: y + 14, class: "count", text: fmt(item.count) })
        ])
      );
    });
    figure.appendChild(chart);
    if (shown.some(function (item) {
      return item.warning;
    })) {
      figure.appendChild(h("p", { class: "chart-note", text: "Brown bars are rules of warnings (severity 1 to 9)." }));
    }
    if (rest > 0) {
      figure.appendChild(
        h("p", { class: "chart-note", text: "and " + plural(rest, "more", "more") + ", in the table below." })
      );
    }
    return figure;
  }

  // "line 7" or "lines 7 to 9".
  function linesText(first, last) {
    return first === last ? "line " + fmt(first) : "lines " + fmt(first) + " to " + fmt(last);
  }

  // The first and last line of the hundredth i of a file of n lines:
  // line l falls in hundredth floor((l - 1) * 100 / n).
  function bucketLines(i, n) {
    const first = Math.ceil((i * n) / 100) + 1;
    const last = Math.ceil(((i + 1) * n) / 100);
    return [first, Math.min(last, n)];
  }

  // The strip of errors per hundredth of the file: one cell each, darker
  // for more errors; a cell links to the errors of its lines.
  function distributionStrip(run, distribution) {
    const figure = h("figure", { id: "distribution", class: "strip-figure" }, [
      h("figcaption", { text: "Where in the file the errors fall (errors per hundredth of the lines)" })
    ]);
    const n = num(run.records);
    const counts = list(distribution).slice(0, 100).map(num);
    if (!n || !counts.length) {
      figure.appendChild(
        h("p", {
          class: "chart-note",
          text: n ? "This page does not say where the errors fall." : "The run has no lines to show."
        })
      );
      return figure;
    }
    // The darkest red is for the busiest cell, or for three times the
    // average where no cell comes near that: evenly spread errors stay
    // light, and a block of bad lines stands out.
    const total = counts.reduce(function (a, b) {
      return a + b;
    }, 0);
    const max = Math.max(Math.max.apply(null, counts), (3 * total) / counts.length);
    // One unit of width a cell; the strip is stretched to the page's width.
    const strip = s("svg", {
      class: "strip",
      viewBox: "0 0 " + counts.length + " 10",
      preserveAspectRatio: "none",
      role: "group",
      "aria-label": "Errors per hundredth of the file"
    });
    let busiest = 0;
    counts.forEach(function (count, i) {
      if (count > counts[busiest]) busiest = i;
      const lines = bucketLines(i, n);
      let words;
      if (lines[0] > lines[1]) words = "Hundredth " + (i + 1) + ": no lines";
      else {
        words = linesText(lines[0], lines[1]) + ": " + plural(count, "error", "errors");
        words = words.charAt(0).toUpperCase() + words.slice(1);
      }
      const rect = s("rect", { x: i, y: 0, width: 0.92, height: 10 });
      if (count > 0) {
        // Light to dark red by the square root of the share of the maximum.
        const t = Math.sqrt(count / max);
        const light = Math.round(80 - 52 * t);
        rect.style.fill = "hsl(357, 80%, " + light + "%)";
      } else rect.setAttribute("class", "cell-none");
      const body = [s("title", { text: words }), rect];
      if (count > 0 && lines[0] <= lines[1]) {
        strip.appendChild(
          s("a", { href: "#line=" + lines[0] + "-" + lines[1], "aria-label": words, class: "cell" }, body)
        );
      } else strip.appendChild(s("g", { class: "cell" }, body));
    });
    figure.appendChild(strip);
    figure.appendChild(
      h("div", { class: "strip-axis", "aria-hidden": "true" }, [
        h("span", { text: "line 1" }),
        h("span", { text: "line " + fmt(Math.ceil(n / 2)) }),
        h("span", { text: "line " + fmt(n) })
      ])
    );
    let note = "No errors.";
    if (total > 0) {
      const lines = bucketLines(busiest, n);
      note =
        "Most errors in one hundredth: " +
        fmt(counts[busiest]) +
        ", " +
        linesText(lines[0], lines[1]) +
        " (" +
        share(counts[busiest], total) +
        " of all errors).";
      // Three times the average of a hundredth: a block of bad lines.
      if (counts[busiest] >= (3 * total) / counts.length && counts[busiest] >= 3) {
        note += " The errors cluster there: check that block of the export.";
      }
    }
    figure.appendChild(h("p", { class: "chart-note", id: "distribution-note", text: note }));
    return figure;
  }

  // ---- The rules table ----------------------------------------------------

  // The most frequent values of a rule, each with its count and the valid
  // entry it was likely meant to be.
  function valuesCell(r) {
    const values = list(r.values);
    return h(
      "td",
      { class: "values" },
      values.length
        ? [
            h(
              "ul",
              { class: "values-seen" },
              values.map(function (v) {
                return h("li", null, [
                  valueNode(v.value),
                  " \u00d7" + fmt(num(v.count)),
                  v.suggestion ? h("span", { class: "suggestion" }, [" did you mean ", valueNode(v.suggestion), "?"]) : null
                ]);
              })
            ),
            num(r.distinct_values) > values.length ? h("p", { class: "chart-note", text: "and " + plural(num(r.distinct_values) - values.length, "other value", "other values") }) : null
          ]
        : []
    );
  }

  // For the printed page: the first rows of each of the top rules, so that a
  // printout says which records to fix.
  function printRows(rules, errors) {
    const top = rules
      .filter(function (r) {
        return num(r.records) > 0;
      })
      .sort(function (a, b) {
        return num(b.records) - num(a.records) || num(a.rule) - num(b.rule);
      })
      .slice(0, PRINT_RULES);
    if (!top.length) return null;
    return h(
      "section",
      { class: "print-only", id: "print-rows", "aria-hidden": "true" },
      [h("h2", { text: "The first errors of the top rules" })].concat(
        top.map(function (r) {
          const rows = errors
            .filter(function (e) {
              return e.rule === r.rule;
            })
            .slice(0, PRINT_ROWS);
          return h("table", { class: "errors print-rule", "data-rule": r.rule }, [
            h("caption", { text: "Rule " + r.rule + " " + (r.field || "") + ": " + (r.short || "") + " (" + plural(num(r.records), "record", "records") + ")" }),
            h("thead", null, [h("tr", null, ["Line", "Key", "Field", "Value"].map(function (t) { return h("th", { scope: "col", text: t }); }))]),
            h(
              "tbody",
              null,
              rows.map(function (e) {
                return h("tr", null, [
                  h("td", { class: "num", text: fmt(num(e.line)) }),
                  h("td", null, [valueNode(e.key)]),
                  h("td", { text: (e.field_no ? e.field_no + " " : "") + (e.field || "") }),
                  h("td", null, [valueNode(e.value)])
                ]);
              })
            )
          ]);
        })
      )
    );
  }

  function rulesTable(run, rules) {
    const broken = rules.filter(function (r) {
      return num(r.records) > 0;
    });
    const quiet = rules.filter(function (r) {
      return !(num(r.records) > 0);
    });
    broken.sort(function (a, b) {
      return num(b.records) - num(a.records) || num(a.rule) - num(b.rule);
    });
    quiet.sort(function (a, b) {
      return num(a.rule) - num(b.rule);
    });
    function table(rows, id, caption, withCounts) {
      const head = ["Rule", "Field", "Severity"];
      if (withCounts) head.push("Records", "Share");
      head.push("Message", "What to check");
      if (withCounts) head.push("Values seen");
      return h("div", { class: "table-wrap" }, [
        h("table", { class: "rules", id: id }, [
          h("caption", { text: caption }),
          h("thead", null, [
            h(
              "tr",
              null,
              head.map(function (t) {
                return h("th", { scope: "col", text: t });
              })
            )
          ]),
          h(
            "tbody",
            null,
            rows.map(function (r) {
              const cells = [
                h("th", { scope: "row" }, [
                  withCounts ? h("a", { href: "#rule=" + r.rule, text: String(r.rule) }) : String(r.rule)
                ]),
                h("td", { text: (r.field_no ? r.field_no + " " : "") + (r.field || "") }),
                severityCell(num(r.severity))
              ];
              if (withCounts) {
                cells.push(h("td", { class: "num records", text: fmt(num(r.records)) }));
                cells.push(h("td", { class: "num", text: share(num(r.records), num(run.records)) }));
              }
              cells.push(h("td", { text: r.short || "" }));
              cells.push(h("td", { class: "long", text: r.long || "" }));
              if (withCounts) cells.push(valuesCell(r));
              return h("tr", { "data-rule": r.rule }, cells);
            })
          )
        ])
      ]);
    }
    const section = h("section", { id: "rules", "aria-labelledby": "rules-heading" }, [
      h("h2", { id: "rules-heading", text: "Rules broken" })
    ]);
    if (broken.length) {
      section.appendChild(
        table(broken, "rules-table", plural(broken.length, "rule", "rules") + " broken, by number of records", true)
      );
    } else section.appendChild(h("p", { text: "No rule was broken." }));
    if (quiet.length) {
      section.appendChild(
        h("details", null, [
          h("summary", { text: "Rules not broken in this run (" + fmt(quiet.length) + ")" }),
          table(quiet, "rules-quiet", "Rules not broken in this run", false)
        ])
      );
    }
    return section;
  }

  // ---- The errors table ---------------------------------------------------

  // The state of the errors view: the filter and the sort, as held in the
  // address fragment.
  const KEYS = ["rule", "field", "severity", "line", "q", "new", "sort"];

  function emptyState() {
    return { rule: "", field: "", severity: "", line: "", q: "", new: "", sort: "line" };
  }

  function stateFromHash() {
    const state = emptyState();
    const params = new URLSearchParams(location.hash.replace(/^#/, ""));
    KEYS.forEach(function (key) {
      const value = params.get(key);
      if (value !== null) state[key] = value.trim();
    });
    if (["line", "rule", "field"].indexOf(state.sort) < 0) state.sort = "line";
    if (["", "error", "warning"].indexOf(state.severity) < 0) state.severity = "";
    if (state.new !== "1") state.new = "";
    return state;
  }

  function hashFromState(state) {
    const params = new URLSearchParams();
    KEYS.forEach(function (key) {
      if (state[key] && !(key === "sort" && state[key] === "line")) params.set(key, state[key]);
    });
    return params.toString();
  }

  function sameState(a, b) {
    return KEYS.every(function (key) {
      return a[key] === b[key];
    });
  }

  // Reads "120" or "100-200" as a range of lines; null when it is neither.
  function parseLines(text) {
    const m = /^(\d+)(?:\s*-\s*(\d+))?$/.exec(text);
    if (!m) return null;
    const first = Number(m[1]);
    const last = m[2] === undefined ? first : Number(m[2]);
    return first <= last ? [first, last] : [last, first];
  }

  function ErrorsView(data) {
    const self = this;
    this.run = data.run || {};
    this.errors = list(data.errors);
    this.records = data.records && typeof data.records === "object" && !this.run.data_changed ? data.records : null;
    this.layout = list(data.layout);
    this.rules = list(data.rules);
    this.omitted = list(data.omitted).filter(function (o) {
      return num(o.count) > 0;
    });
    this.pageRows = num(data.page_rows);
    this.since = data.since || null;
    this.structureLines = {};
    list(data.structure).concat(list(this.run.structure_errors)).forEach(function (b) {
      self.structureLines[num(b.line)] = true;
    });
    this.state = emptyState();
    this.page = 0;
    this.open = {};
    this.ruleInfo = {};
    this.rules.forEach(function (r) {
      self.ruleInfo[String(r.rule)] = r;
    });
    this.fieldByNo = {};
    this.layout.forEach(function (f) {
      self.fieldByNo[num(f.no)] = f;
    });
    // Errors of each line, for the record view.
    this.byLine = new Map();
    this.errors.forEach(function (e, i) {
      const at = self.byLine.get(e.line);
      if (at) at.push(i);
      else self.byLine.set(e.line, [i]);
    });
    this.haystack = null;
    this.order = null;
    this.orderSort = null;
    this.matches = [];
    this.build();
  }

  ErrorsView.prototype.count = function (pick) {
    const counts = new Map();
    this.errors.forEach(function (e) {
      const key = pick(e);
      counts.set(key, (counts.get(key) || 0) + 1);
    });
    return counts;
  };

  // Builds the errors section: the notes, the filters, the table and the pager.
  ErrorsView.prototype.build = function () {
    const self = this;
    const form = this.buildFilters();
    const table = this.buildTable();
    const pager = this.buildPager();
    const notes = [];
    if (this.omitted.length) {
      const left = this.omitted.reduce(function (a, o) {
        return a + num(o.count);
      }, 0);
      notes.push(
        h("p", {
          class: "notice",
          id: "omitted-note",
          text:
            "This page holds " +
            (this.pageRows ? "at most " + plural(this.pageRows, "error", "errors") : "a set number of errors") +
            " per rule; " +
            plural(left, "more error", "more errors") +
            " of " +
            plural(this.omitted.length, "rule", "rules") +
            " are left out of it (the CSV and JSON outputs hold them all). They are noted at the end of the table."
        })
      );
    }
    if (!this.records) {
      notes.push(
        h("p", {
          class: "chart-note",
          text: this.run.data_changed
            ? "The records are not shown: the data file has changed since the run."
            : "The records are not part of this page."
        })
      );
    }
    this.section = h("section", { id: "errors", "aria-labelledby": "errors-heading" }, [
      h("h2", { id: "errors-heading", text: "Errors" })
    ].concat(notes, [form, this.status, h("div", { class: "table-wrap" }, [table]), pager]));

    this.tbody.addEventListener("click", function (event) {
      const row = event.target.closest("tr.row");
      if (!row || event.target.closest("a")) return;
      self.toggle(Number(row.getAttribute("data-index")), row);
    });
  };

  // The filter form: its controls set the view's state, as the fragment does.
  ErrorsView.prototype.buildFilters = function () {
    const self = this;
    const ruleCounts = this.count(function (e) {
      return String(e.rule);
    });
    const fieldCounts = this.count(function (e) {
      return String(e.field);
    });
    const fieldNos = {};
    this.errors.forEach(function (e) {
      fieldNos[String(e.field)] = num(e.field_no);
    });

    this.ruleSelect = h("select", { id: "filter-rule", name: "rule" }, [h("option", { value: "", text: "All rules" })]);
    Array.from(ruleCounts.keys())
      .sort(function (a, b) {
        return Number(a) - Number(b);
      })
      .forEach(function (rule) {
        const info = self.ruleInfo[rule] || {};
        self.ruleSelect.appendChild(
          h("option", {
            value: rule,
            text: rule + " " + (info.field || "") + ": " + (info.short || "") + " (" + fmt(ruleCounts.get(rule)) + ")"
          })
        );
      });
    this.fieldSelect = h("select", { id: "filter-field", name: "field" }, [
      h("option", { value: "", text: "All fields" })
    ]);
    Array.from(fieldCounts.keys())
      .sort(function (a, b) {
        return fieldNos[a] - fieldNos[b];
      })
      .forEach(function (field) {
        self.fieldSelect.appendChild(
          h("option", { value: field, text: fieldNos[field] + " " + field + " (" + fmt(fieldCounts.get(field)) + ")" })
        );
      });
    this.severitySelect = h("select", { id: "filter-severity", name: "severity" }, [
      h("option", { value: "", text: "Errors and warnings" }),
      h("option", { value: "error", text: "Errors (10 and above)" }),
      h("option", { value: "warning", text: "Warnings (1 to 9)" })
    ]);
    this.lineInput = h("input", {
      id: "filter-line",
      name: "line",
      class: "lines",
      type: "text",
      inputmode: "numeric",
      placeholder: "120 or 100-200",
      autocomplete: "off"
    });
    this.textInput = h("input", {
      id: "filter-text",
      name: "q",
      type: "search",
      placeholder: "key, value, message",
      autocomplete: "off"
    });
    this.newInput = h("input", { id: "filter-new", name: "new", type: "checkbox", disabled: !this.since });
    this.sortSelect = h("select", { id: "filter-sort", name: "sort" }, [
      h("option", { value: "line", text: "Line" }),
      h("option", { value: "rule", text: "Rule" }),
      h("option", { value: "field", text: "Field" })
    ]);
    const clear = h("button", {
      type: "button",
      id: "filter-clear",
      text: "Show all",
      on: {
        click: function () {
          self.setState(emptyState(), false);
        }
      }
    });
    function labelled(text, control) {
      return h("label", { for: control.id }, [text, control]);
    }
    const form = h(
      "form",
      {
        class: "filters",
        role: "search",
        "aria-label": "Filter the errors",
        on: {
          submit: function (event) {
            event.preventDefault();
          }
        }
      },
      [
        labelled("Rule", this.ruleSelect),
        labelled("Field", this.fieldSelect),
        labelled("Severity", this.severitySelect),
        labelled("Lines", this.lineInput),
        labelled("Search", this.textInput),
        labelled("New only", this.newInput),
        labelled("Sort by", this.sortSelect),
        clear
      ]
    );
    function fromControls() {
      const state = {
        rule: self.ruleSelect.value,
        field: self.fieldSelect.value,
        severity: self.severitySelect.value,
        line: self.lineInput.value.trim(),
        q: self.textInput.value.trim(),
        new: self.newInput.checked ? "1" : "",
        sort: self.sortSelect.value
      };
      self.setState(state, false);
    }
    [this.ruleSelect, this.fieldSelect, this.severitySelect, this.sortSelect, this.newInput].forEach(function (control) {
      control.addEventListener("change", fromControls);
    });
    let timer = null;
    [this.lineInput, this.textInput].forEach(function (control) {
      control.addEventListener("input", function () {
        clearTimeout(timer);
        timer = setTimeout(fromControls, 150);
      });
      control.addEventListener("keydown", function (event) {
        if (event.key === "Enter") {
          clearTimeout(timer);
          fromControls();
        }
      });
    });

    return form;
  };

  // The table of errors, its sort buttons and the status line above it.
  ErrorsView.prototype.buildTable = function () {
    const self = this;
    this.status = h("p", { class: "status", id: "errors-status", role: "status", "aria-live": "polite" });
    this.sortHeads = {};
    function sortHead(text, key) {
      const th = h("th", { scope: "col" }, [
        h("button", {
          type: "button",
          class: "sort",
          text: text,
          title: "Sort by " + text.toLowerCase(),
          on: {
            click: function () {
              const state = Object.assign({}, self.state, { sort: key });
              self.setState(state, false);
            }
          }
        })
      ]);
      self.sortHeads[key] = th;
      return th;
    }
    this.tbody = h("tbody");
    this.table = h("table", { class: "errors", id: "errors-table" }, [
      h("caption", { text: "Errors and warnings, one row per rule broken; open a row to see its whole record" }),
      h("thead", null, [
        h("tr", null, [
          sortHead("Line", "line"),
          h("th", { scope: "col", text: "Key" }),
          sortHead("Field", "field"),
          sortHead("Rule", "rule"),
          h("th", { scope: "col", text: "Severity" }),
          h("th", { scope: "col", text: "Message" }),
          h("th", { scope: "col", text: "Value" })
        ])
      ]),
      this.tbody
    ]);
    return this.table;
  };

  // The buttons that move between pages of the table.
  ErrorsView.prototype.buildPager = function () {
    const self = this;
    this.pageInfo = h("span", { id: "errors-page" });
    function pageButton(text, id, move) {
      return h("button", {
        type: "button",
        id: id,
        text: text,
        on: {
          click: function () {
            self.goTo(move());
          }
        }
      });
    }
    this.first = pageButton("First", "page-first", function () {
      return 0;
    });
    this.previous = pageButton("Previous", "page-previous", function () {
      return self.page - 1;
    });
    this.next = pageButton("Next", "page-next", function () {
      return self.page + 1;
    });
    this.last = pageButton("Last", "page-last", function () {
      return self.pageCount() - 1;
    });
    const pager = h("nav", { class: "pager", "aria-label": "Pages of the errors table" }, [
      this.first,
      this.previous,
      this.pageInfo,
      this.next,
      this.last
    ]);

    return pager;
  };

  // The lower-case text that the free-text filter searches, built on first use.
  ErrorsView.prototype.searchText = function () {
    if (!this.haystack) {
      this.haystack = this.errors.map(function (e) {
        return [e.line, e.key, e.field, e.rule, e.short, e.value].join("\u0001").toLowerCase();
      });
    }
    return this.haystack;
  };

  // The errors in the order of the current sort, kept while the sort stays.
  ErrorsView.prototype.sorted = function () {
    if (this.order && this.orderSort === this.state.sort) return this.order;
    const errors = this.errors;
    const order = errors.map(function (e, i) {
      return i;
    });
    const by = {
      line: function (a, b) {
        return num(errors[a].line) - num(errors[b].line) || num(errors[a].field_no) - num(errors[b].field_no) || a - b;
      },
      rule: function (a, b) {
        return num(errors[a].rule) - num(errors[b].rule) || num(errors[a].line) - num(errors[b].line) || a - b;
      },
      field: function (a, b) {
        return num(errors[a].field_no) - num(errors[b].field_no) || num(errors[a].line) - num(errors[b].line) || a - b;
      }
    }[this.state.sort];
    order.sort(by);
    this.order = order;
    this.orderSort = this.state.sort;
    return order;
  };

  ErrorsView.prototype.filter = function () {
    const state = this.state;
    const errors = this.errors;
    const lines = state.line ? parseLines(state.line) : null;
    let words = state.q ? state.q.toLowerCase() : "";
    const hay = words ? this.searchText() : null;
    const noMatch = state.line && !lines;
    this.matches = noMatch
      ? []
      : this.sorted().filter(function (i) {
          const e = errors[i];
          if (state.rule && String(e.rule) !== state.rule) return false;
          if (state.field && String(e.field) !== state.field) return false;
          if (state.severity === "error" && !isError(num(e.severity))) return false;
          if (state.severity === "warning" && isError(num(e.severity))) return false;
          if (lines && (num(e.line) < lines[0] || num(e.line) > lines[1])) return false;
          if (hay && hay[i].indexOf(words) < 0) return false;
          if (state.new && e.new !== true) return false;
          return true;
        });
  };

  // The rules left out of the page that the filter's rule, field and
  // severity let through.
  ErrorsView.prototype.omittedInView = function () {
    const self = this;
    const state = this.state;
    return this.omitted.filter(function (o) {
      const info = self.ruleInfo[String(o.rule)] || {};
      if (state.rule && String(o.rule) !== state.rule) return false;
      if (state.field && String(info.field) !== state.field) return false;
      if (state.severity === "error" && !isError(num(info.severity))) return false;
      if (state.severity === "warning" && isError(num(info.severity))) return false;
      return true;
    });
  };

  ErrorsView.prototype.pageCount = function () {
    return Math.max(1, Math.ceil(this.matches.length / PAGE_SIZE));
  };

  ErrorsView.prototype.goTo = function (page) {
    this.page = Math.max(0, Math.min(page, this.pageCount() - 1));
    this.render();
  };

  // Sets the filter and sort; from the fragment (fromHash) or from the
  // controls, in which case the fragment is rewritten.
  ErrorsView.prototype.setState = function (state, fromHash) {
    const changed = !sameState(state, this.state);
    this.state = state;
    this.ruleSelect.value = state.rule;
    if (this.ruleSelect.value !== state.rule) this.addMissingOption(this.ruleSelect, state.rule, "rule");
    this.fieldSelect.value = state.field;
    if (this.fieldSelect.value !== state.field) this.addMissingOption(this.fieldSelect, state.field, "field");
    this.severitySelect.value = state.severity;
    this.sortSelect.value = state.sort;
    if (this.lineInput.value.trim() !== state.line) this.lineInput.value = state.line;
    if (this.textInput.value.trim() !== state.q) this.textInput.value = state.q;
    this.newInput.checked = state.new === "1";
    if (changed || !this.rendered) {
      this.open = {};
      this.page = 0;
      this.filter();
      // A link to one line opens its record.
      const lines = parseLines(state.line);
      if (fromHash && lines && lines[0] === lines[1] && this.matches.length) this.open[this.matches[0]] = true;
      this.render();
    }
    if (!fromHash) writeHash(hashFromState(state));
  };

  // A filter value from a link that names no rule or field of this run
  // still shows in its control, marked as such.
  ErrorsView.prototype.addMissingOption = function (select, value, what) {
    if (!value) return;
    select.appendChild(h("option", { value: value, text: value + " (no " + what + " of this run)" }));
    select.value = value;
  };

  ErrorsView.prototype.describeFilter = function () {
    const state = this.state;
    const parts = [];
    if (state.rule) parts.push("rule " + state.rule);
    if (state.field) parts.push("field " + state.field);
    if (state.severity) parts.push(state.severity + "s only");
    if (state.line) {
      const lines = parseLines(state.line);
      if (!lines) parts.push("unreadable lines " + state.line);
      else parts.push(linesText(lines[0], lines[1]));
    }
    if (state.q) parts.push("\u201c" + state.q + "\u201d");
    if (state.new) parts.push("new since the last run");
    return parts.length ? " (" + parts.join(", ") + ")" : "";
  };

  // The line of a structure error that the line filter names, or 0.
  ErrorsView.prototype.structureAt = function () {
    const lines = this.state.line ? parseLines(this.state.line) : null;
    if (!lines) return 0;
    for (const line in this.structureLines) {
      if (Number(line) >= lines[0] && Number(line) <= lines[1]) return Number(line);
    }
    return 0;
  };

  ErrorsView.prototype.render = function () {
    const self = this;
    this.rendered = true;
    const total = this.matches.length;
    const pages = this.pageCount();
    this.page = Math.min(this.page, pages - 1);
    const start = this.page * PAGE_SIZE;
    const end = Math.min(total, start + PAGE_SIZE);
    this.status.textContent = total
      ? "Showing " + fmt(start + 1) + " to " + fmt(end) + " of " + plural(total, "error", "errors") + this.describeFilter()
      : this.structureAt() ? "Line " + fmt(this.structureAt()) + " has a data structure error: it is shown above, under its heading." : "No error in this page matches" + this.describeFilter() + ".";
    this.pageInfo.textContent = "Page " + fmt(this.page + 1) + " of " + fmt(pages);
    this.first.disabled = this.previous.disabled = this.page === 0;
    this.next.disabled = this.last.disabled = this.page >= pages - 1;
    Object.keys(this.sortHeads).forEach(function (key) {
      if (key === self.state.sort) self.sortHeads[key].setAttribute("aria-sort", "ascending");
      else self.sortHeads[key].removeAttribute("aria-sort");
    });

    const body = document.createDocumentFragment();
    for (let k = start; k < end; k++) {
      let index = this.matches[k];
      const row = this.row(index);
      body.appendChild(row);
      if (this.open[index]) body.appendChild(this.detail(index, row));
    }
    if (end === total) {
      const partial = this.state.line || this.state.q;
      this.omittedInView().forEach(function (o) {
        const info = self.ruleInfo[String(o.rule)] || {};
        body.appendChild(
          h("tr", { class: "omitted", "data-rule": o.rule }, [
            h("td", {
              colspan: 7,
              text:
                "Rule " +
                o.rule +
                (info.field ? " (" + info.field + ")" : "") +
                ": " +
                plural(num(o.count), "more error", "more errors") +
                " not in this page" +
                (partial ? ", some of which may match this filter" : "") +
                "; the CSV and JSON outputs list them."
            })
          ])
        );
      });
    }
    this.tbody.replaceChildren(body);
  };

  ErrorsView.prototype.row = function (index) {
    const e = this.errors[index];
    const id = "record-" + index;
    const open = !!this.open[index];
    return h("tr", { class: (open ? "row open" : "row") + (e.new === true ? " new" : ""), "data-index": index, "data-line": e.line, "data-rule": e.rule }, [
      h("td", { class: "num" }, [
        h("button", {
          type: "button",
          class: "open-record",
          "aria-expanded": open ? "true" : "false",
          "aria-controls": id,
          "aria-label": "Line " + e.line + ": " + (open ? "close" : "open") + " the record",
          text: fmt(num(e.line))
        }),
        e.new === true ? h("span", { class: "badge-new", text: "new" }) : null
      ]),
      h("td", null, [valueNode(e.key)]),
      h("td", { text: (e.field_no ? e.field_no + " " : "") + (e.field || "") }),
      h("td", null, [h("a", { href: "#rule=" + e.rule, text: String(e.rule), title: "Only rule " + e.rule })]),
      severityCell(num(e.severity)),
      h("td", { text: e.short || "" }),
      h("td", null, [valueNode(e.value)])
    ]);
  };

  ErrorsView.prototype.toggle = function (index, row) {
    const button = row.querySelector("button.open-record");
    const next = row.nextElementSibling;
    if (this.open[index]) {
      delete this.open[index];
      if (next && next.classList.contains("detail")) next.remove();
      row.classList.remove("open");
      button.setAttribute("aria-expanded", "false");
      button.setAttribute("aria-label", "Line " + this.errors[index].line + ": open the record");
      return;
    }
    this.open[index] = true;
    row.classList.add("open");
    button.setAttribute("aria-expanded", "true");
    button.setAttribute("aria-label", "Line " + this.errors[index].line + ": close the record");
    row.after(this.detail(index, row));
  };

  // The whole record of an error's line: every field in layout order with
  // its value; the failing field marked, the fields its rules consult
  // highlighted, and the line's other errors named.
  ErrorsView.prototype.detail = function (index) {
    const self = this;
    const e = this.errors[index];
    const failing = num(e.field_no);
    let field = this.fieldByNo[failing] || {};
    const consulted = {};
    list(field.consults).forEach(function (no) {
      if (num(no) !== failing) consulted[num(no)] = true;
    });
    const others = {};
    (this.byLine.get(e.line) || []).forEach(function (i) {
      if (i === index) return;
      const other = self.errors[i];
      (others[num(other.field_no)] = others[num(other.field_no)] || []).push(other);
    });
    const values = this.records ? this.records[String(e.line)] : null;
    // A row of the page leaves the long message to its rule.
    const long = e.long || (this.ruleInfo[String(e.rule)] || {}).long || "";
    const box = h("div", { class: "record-view" }, [
      h("h3", {
        text:
          "Line " +
          fmt(num(e.line)) +
          (e.key ? ", " + e.key : "") +
          ": " +
          (e.field || "field " + failing) +
          " breaks rule " +
          e.rule +
          (long ? "" : e.short ? " (" + e.short + ")" : "")
      })
    ]);
    if (long) box.appendChild(h("p", { class: "long", text: long }));
    if (!Array.isArray(values)) {
      box.appendChild(
        h("p", {
          class: "chart-note",
          text: this.run.data_changed
            ? "The record cannot be shown: the data file has changed since the run."
            : "The record is not part of this page."
        })
      );
    } else {
      const rows = [];
      const count = Math.max(values.length, this.layout.length);
      for (let i = 0; i < count; i++) {
        const f = this.layout[i] || { no: i + 1, name: "" };
        const no = num(f.no);
        const tags = [];
        const cls = [];
        if (no === failing) {
          cls.push("failing");
          tags.push(h("span", { class: "tag tag-failing", text: "breaks rule " + e.rule }));
        } else if (consulted[no]) {
          cls.push("consulted");
          tags.push(h("span", { class: "tag tag-consulted", text: "read by the rules of " + (field.name || e.field) }));
        }
        if (others[no]) {
          cls.push("also-failing");
          others[no].forEach(function (o) {
            tags.push(h("span", { class: "tag tag-also", text: "also breaks rule " + o.rule }));
          });
        }
        rows.push(
          h("tr", { class: cls.join(" ") || null, "data-field": no }, [
            h("td", { class: "num", text: String(no) }),
            h("th", { scope: "row", text: f.name || "" }),
            h("td", null, [i < values.length ? valueNode(values[i]) : h("span", { class: "empty", text: "(not in the line)" })]),
            h("td", null, tags)
          ])
        );
      }
      box.appendChild(
        h("table", { class: "record" }, [
          h("caption", { text: "The record of line " + fmt(num(e.line)) + ", field by field" }),
          h("thead", null, [
            h("tr", null, [
              h("th", { scope: "col", text: "No" }),
              h("th", { scope: "col", text: "Field" }),
              h("th", { scope: "col", text: "Value" }),
              h("th", { scope: "col", text: "Note" })
            ])
          ]),
          h("tbody", null, rows)
        ])
      );
      box.appendChild(
        h("p", {
          class: "legend",
          text: "Marked yellow: the field that breaks the rule; blue: the fields its rules read."
        })
      );
    }
    return h("tr", { class: "detail", id: "record-" + index }, [h("td", { colspan: 7 }, [box])]);
  };

  // Rewrites the fragment without adding to the history; where the history
  // cannot be changed (some browsers refuse it for pages opened from the
  // file system), the location is replaced, which fires hashchange, and the
  // handler finds the state unchanged.
  function writeHash(hash) {
    const target = hash ? "#" + hash : "";
    if (location.hash === target || (!hash && location.hash === "")) return;
    try {
      history.replaceState(null, "", target || location.pathname + location.search);
    } catch (err) {
      location.replace(target || "#");
    }
  }

  // ---- The page of one run ------------------------------------------------

  function renderRun(app, data) {
    let run = data.run || {};
    const rules = list(data.rules);
    const fields = list(data.fields);
    const title = document.title;
    const subtitle = [
      run.program ? "Program " + run.program + (run.record ? ", " + run.record + " record" : "") : "",
      run.data_file ? "data file " + run.data_file : ""
    ]
      .filter(Boolean)
      .join("; ");

    const ruleItems = rules.map(function (r, i) {
      return {
        count: num(r.records),
        order: i,
        label: r.rule + " " + (r.field || ""),
        href: "#rule=" + r.rule,
        warning: !isError(num(r.severity)),
        rule: r
      };
    });
    const fieldItems = fields.map(function (f, i) {
      return { count: num(f.records), order: i, label: (f.field_no ? f.field_no + " " : "") + (f.field || ""), href: "#field=" + encodeURIComponent(f.field), field: f };
    });
    const summary = h("section", { id: "summary", "aria-label": "Summary of the run" }, [
      h("h1", { text: title }),
      subtitle ? h("p", { class: "subtitle", text: subtitle }) : null,
      renderOutcome(run),
      renderSince(data.since, run),
      renderHints(data.hints),
      renderStructure(run, data.structure)
    ]
      .concat(renderNotices(run))
      .concat([
        renderFacts(run),
        historyChart(data.history),
        h("h2", { text: "Where the errors are" }),
        h("div", { class: "charts" }, [
          barChart("chart-rules", "Records per rule", ruleItems, function (item) {
            const r = item.rule;
            return (
              "Rule " + r.rule + ", " + (r.field || "") + ", " + severityWord(num(r.severity)) + ": " +
              plural(item.count, "record", "records") + " (" + share(item.count, num(run.records)) + ")" +
              (r.short ? ": " + r.short : "")
            );
          }),
          barChart("chart-fields", "Records per field", fieldItems, function (item) {
            return "Field " + (item.field.field_no || "") + " " + (item.field.field || "") + ": " + plural(item.count, "record", "records");
          }),
          distributionStrip(run, data.distribution)
        ])
      ]));

    const view = new ErrorsView(data);
    const printed = printRows(rules, list(data.errors));
    app.replaceChildren(
      summary,
      printed || document.createTextNode(""),
      rulesTable(run, rules),
      view.section,
      h("footer", {
        text: "Written by vora report. The page holds the run's data and needs nothing else: it can be sent on as it is."
      })
    );

    const initial = stateFromHash();
    view.setState(initial, true);
    if (hashFromState(initial)) view.section.scrollIntoView();
    window.addEventListener("hashchange", function () {
      const state = stateFromHash();
      if (sameState(state, view.state)) return;
      view.setState(state, true);
      view.section.scrollIntoView();
    });
    window.voraPage.view = view;
  }

  // ---- The crosscheck of two returns ---------------------------------------

  // The line numbers of one return, each a link into the run's page when
  // the return has one; the first 50, then a count.
  function crossLines(lines, page, side) {
    var shown = lines.slice(0, 50);
    var nodes = [];
    shown.forEach(function (line, i) {
      if (i > 0) nodes.push(", ");
      var n = String(num(line));
      nodes.push(
        page
          ? h("a", { href: page + "#line=" + n, class: "cross-line", "aria-label": side + " line " + n, text: n })
          : h("span", { class: "cross-line", text: n })
      );
    });
    if (lines.length > shown.length) nodes.push(" \u2026 (" + fmt(lines.length) + " in all)");
    if (!nodes.length) nodes.push(h("span", { class: "empty", text: "(none)" }));
    return nodes;
  }

  function crossKey(key) {
    var parts = [];
    ["STAFFID", "CONTID", "INSTID", "person_INSTID", "contract_INSTID"].forEach(function (name) {
      if (key && Object.prototype.hasOwnProperty.call(key, name)) {
        if (parts.length) parts.push(" ");
        parts.push(h("span", { class: "cross-key-name", text: name.replace("_", " ") + " " }), valueNode(key[name]));
      }
    });
    return parts;
  }

  function renderCrosscheck(app, data) {
    var person = data.person || {};
    var contract = data.contract || {};
    var kinds = list(data.kinds);
    var findings = list(data.findings);
    var structure = list(data.structure_errors);
    var errors = 0;
    var warnings = 0;
    kinds.forEach(function (k) {
      if (k.unit === "pair") return;
      if (k.severity === "warning") warnings += num(k.count);
      else errors += num(k.count);
    });
    var FORMATS = { csv: "comma-separated", tab: "tab-separated", fixed: "fixed-length" };
    function returnRow(label, r) {
      return h("tr", null, [
        h("th", { scope: "row", text: label }),
        h("td", { text: r.file || "" }),
        h("td", { text: FORMATS[r.format] || String(r.format || "") }),
        h("td", { class: "num", text: fmt(num(r.lines)) + (r.outcome === "empty" ? " (empty: no records)" : "") }),
        h("td", null, [r.page ? h("a", { href: r.page, text: "Run page" }) : h("span", { class: "empty", text: "(none)" })])
      ]);
    }
    var returns = h("table", { id: "cross-returns" }, [
      h("caption", { text: "The two returns" }),
      h("thead", null, [
        h("tr", null, ["Return", "Data file", "Format", "Lines", "Page"].map(function (t) {
          return h("th", { scope: "col", class: t === "Lines" ? "num" : null, text: t });
        }))
      ]),
      h("tbody", null, [returnRow("Person", person), returnRow("Contract", contract)])
    ]);
    var counts = h("table", { id: "cross-kinds" }, [
      h("caption", { text: "Findings by kind" }),
      h("thead", null, [
        h("tr", null, ["Kind", "Severity", "Found", "What it means"].map(function (t) {
          return h("th", { scope: "col", class: t === "Found" ? "num" : null, text: t });
        }))
      ]),
      h("tbody", null, kinds.map(function (k) {
        return h("tr", { "data-kind": k.kind || "" }, [
          h("th", { scope: "row", text: k.kind || "" }),
          h("td", { class: "sev sev-" + (k.severity === "warning" ? "warning" : "error"), text: k.severity || "" }),
          h("td", { class: "num", text: fmt(num(k.count)) + (k.unit ? " " + k.unit : "") }),
          h("td", { text: k.text || "" })
        ]);
      }))
    ]);
    var table = h("table", { id: "cross-findings" }, [
      h("caption", { text: plural(findings.length, "finding", "findings") + (num(data.omitted) ? " shown; " + fmt(num(data.omitted)) + " more in --csv and --json" : "") }),
      h("thead", null, [
        h("tr", null, ["Kind", "Key", "Person lines", "Contract lines"].map(function (t) {
          return h("th", { scope: "col", text: t });
        }))
      ]),
      h("tbody", null, findings.map(function (f) {
        return h("tr", { "data-kind": f.kind || "" }, [
          h("th", { scope: "row", text: f.kind || "" }),
          h("td", { class: "cross-key" }, crossKey(f.key).concat(f.fix ? [h("div", { class: "cross-fix", text: f.fix })] : [])),
          h("td", { class: "cross-person" }, crossLines(list(f.person_lines), person.page, "person")),
          h("td", { class: "cross-contract" }, crossLines(list(f.contract_lines), contract.page, "contract"))
        ]);
      }))
    ]);
    var left = h("table", { id: "cross-structure" }, [
      h("caption", { text: plural(structure.length, "line left out", "lines left out") + ": a run stops on them" }),
      h("thead", null, [
        h("tr", null, ["Return", "Line", "Fault"].map(function (t) {
          return h("th", { scope: "col", text: t });
        }))
      ]),
      h("tbody", null, structure.map(function (s) {
        var page = s.file === "person" ? person.page : contract.page;
        return h("tr", null, [
          h("th", { scope: "row", text: s.file || "" }),
          h("td", null, crossLines([s.line], page, s.file || "")),
          h("td", { text: s.text || "" })
        ]);
      }))
    ]);
    var parts = [
      h("section", { id: "summary", "aria-label": "Summary of the crosscheck" }, [
        h("h1", { text: document.title }),
        h("p", {
          class: "subtitle",
          id: "cross-summary",
          text:
            (data.institution ? "Institution " + data.institution + ": " : "") +
            "Errors on " + plural(errors, "line", "lines") + ", warnings on " +
            plural(warnings, "line", "lines") + ", " +
            plural(structure.length, "line", "lines") + " left out."
        }),
        h("div", { class: "table-wrap" }, [returns]),
        h("div", { class: "table-wrap" }, [counts])
      ]),
      h("section", { id: "findings", "aria-label": "The findings" }, [h("div", { class: "table-wrap" }, [table])]),
      structure.length ? h("section", { id: "left-out", "aria-label": "Lines left out" }, [h("div", { class: "table-wrap" }, [left])]) : null,
      h("footer", { text: "Written by vora crosscheck." })
    ];
    app.replaceChildren.apply(
      app,
      parts.filter(function (part) {
        return part !== null;
      })
    );
  }

  // ---- Start ------------------------------------------------------------------

  function start() {
    const app = document.getElementById("app");
    const island = document.getElementById("run-data");
    let data;
    try {
      data = JSON.parse(island ? island.textContent : "");
    } catch (err) {
      app.replaceChildren(
        h("h1", { text: document.title }),
        h("p", { class: "notice", id: "page-fault", text: "This page's data cannot be read: " + err.message })
      );
      window.voraPage.ready = true;
      return;
    }
    if (data && data.crosscheck) renderCrosscheck(app, data.crosscheck);
    else renderRun(app, data || {});
    window.voraPage.ready = true;
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
