// index.js - the script of the index page of a batch of runs.
//
// Reads the batch from the data island (the element run-data; its shape is
// written by tools/report/index_page.cpp) and builds the page: a summary,
// the table of runs that sorts by any column and filters by outcome,
// program and institution, its totals (marked when a run stopped before
// the end of its return), and the rules broken across institutions.
//
// The view lives in the address fragment
// (#sort=errors&dir=desc&outcome=errors&program=81047&institution=10), so
// that a link opens the same view; a change of the view rewrites the
// fragment, and a change of the fragment sets the view.
//
// Every text of the batch reaches the document through text nodes, never
// as markup, and a run's link is followed only when it is a relative link
// to a file beside the page ("./...").  When it has finished, the page sets
// window.voraPage.ready.
(function () {
  "use strict";

  var number = new Intl.NumberFormat("en-GB");
  window.voraPage = { ready: false };

  // An HTML element (voraBuild, dom.js).
  function h(tag, attrs, children) {
    return voraBuild(null, tag, attrs, children);
  }

  function num(value) {
    var n = Number(value);
    return isFinite(n) ? n : 0;
  }

  function fmt(n) {
    return number.format(num(n));
  }

  function plural(n, one, many) {
    return fmt(n) + " " + (num(n) === 1 ? one : many);
  }

  function list(value) {
    return Array.isArray(value) ? value : [];
  }

  var OUTCOMES = {
    clean: "Clean",
    errors: "Errors",
    "error-limit": "Error limit",
    "structure-error": "Structure error",
    "structure-errors": "Structure errors let through",
    incomplete: "Incomplete",
    empty: "Empty",
    "not-run": "Could not run",
    unreadable: "Cannot be read"
  };

  function outcomeKey(outcome) {
    return Object.prototype.hasOwnProperty.call(OUTCOMES, outcome) ? outcome : "incomplete";
  }

  // The columns of the table: key, heading, the value that sorts, the cell.
  function columns(extra) {
    var text = function (key) {
      return function (r) {
        return String(r[key] === undefined || r[key] === null ? "" : r[key]);
      };
    };
    var count = function (key) {
      return function (r) {
        return r.has_run === false ? -1 : num(r[key]);
      };
    };
    var cols = [
      { key: "institution", heading: "Institution", value: text("institution") },
      { key: "program", heading: "Program", value: text("program") },
      { key: "record", heading: "Record", value: text("record") },
      { key: "country", heading: "Country", value: text("country") },
      { key: "run_time", heading: "Run at", value: text("run_time") },
      { key: "lines", heading: "Lines", value: count("lines"), numeric: true },
      { key: "records", heading: "Records", value: count("records"), numeric: true },
      { key: "errors", heading: "Errors", value: count("errors"), numeric: true },
      { key: "warnings", heading: "Warnings", value: count("warnings"), numeric: true },
      { key: "outcome", heading: "Outcome", value: text("outcome_label") },
      { key: "top_rule", heading: "Top rule", value: count("top_rule"), numeric: true },
      { key: "page", heading: "Report", value: text("page"), unsorted: true }
    ];
    extra.forEach(function (c) {
      cols.push({
        key: "x-" + c.key,
        heading: String(c.heading || c.key),
        numeric: !!c.numeric,
        value: function (r) {
          var v = (r.extra || {})[c.key];
          return c.numeric ? num(v) : String(v === undefined ? "" : v);
        },
        extra: c.key
      });
    });
    return cols;
  }

  function cell(col, r) {
    var attrs = { "data-col": col.key, class: col.numeric ? "num" : null };
    if (col.key === "outcome") {
      var key = outcomeKey(r.outcome);
      attrs["class"] = "index-outcome outcome-" + key;
      return h("td", attrs, [String(r.outcome_label || OUTCOMES[key])].concat(outcomeNotes(r)));
    }
    if (col.key === "page") {
      var page = String(r.page || "");
      if (page.indexOf("./") !== 0) return h("td", attrs, [h("span", { class: "empty", text: "(none)" })]);
      return h("td", attrs, [h("a", { href: page, text: "Report", "aria-label": "Report of " + (r.institution || r.directory || "the run") + " " + (r.program || "") })]);
    }
    if (col.key === "top_rule") return h("td", attrs, [r.top_rule ? String(r.top_rule_text || r.top_rule) : ""]);
    if (col.numeric && !col.extra) return h("td", attrs, [r.has_run === false ? "" : fmt(r[col.key])]);
    if (col.extra) {
      var v = (r.extra || {})[col.extra];
      return h("td", attrs, [v === undefined ? "" : String(v)]);
    }
    if (col.key === "institution") {
      attrs.scope = "row";
      // A row that could not run is named by its file; the path stands in
      // the title.
      if (r.has_run === false) {
        var path = String(r.data_file || r.directory || "");
        return h("th", attrs, [String(r.institution || ""), path ? h("span", { class: "index-file", title: path, text: path.split("/").pop() }) : null]);
      }
      return h("th", attrs, [String(r.institution || ""), r.directory ? h("span", { class: "index-dir", text: r.directory }) : null]);
    }
    return h("td", attrs, [col.value(r)]);
  }

  // The notes under a run's outcome.  That a run was not run again is the
  // normal case and stands quietly; what the doctor found and the command
  // that repairs it, and the outcome in words, are in the row's details, so
  // that a long text does not widen the table; other notes stand in view.
  function outcomeNotes(r) {
    var quiet = [];
    var loud = [];
    var more = [];
    list(r.notes).forEach(function (note) {
      note = String(note);
      if (note.indexOf("not run again") === 0) quiet.push(h("span", { class: "index-quiet", text: note }));
      else if (note.indexOf("fix: ") === 0) more.push(h("p", { class: "index-fix" }, ["Fix: ", h("code", { text: note.slice(5) })]));
      else if (note.indexOf("inspect: ") === 0) more.push(h("p", { class: "index-finding", text: note.slice(9) }));
      else loud.push(h("span", { class: "index-note", text: note }));
    });
    if (r.outcome_text) more.unshift(h("p", { class: "index-outcome-text", text: String(r.outcome_text) }));
    var out = loud.concat(quiet);
    if (more.length)
      out.push(h("details", { class: "index-details" }, [h("summary", { text: more.length > 1 ? "details (" + more.length + ")" : "details" })].concat(more)));
    return out;
  }

  // ---- The view and the fragment -----------------------------------------

  function stateFromHash(cols) {
    var p = new URLSearchParams(location.hash.replace(/^#/, ""));
    var sort = p.get("sort") || "";
    var known = cols.some(function (c) {
      return c.key === sort && !c.unsorted;
    });
    return {
      sort: known ? sort : "",
      dir: p.get("dir") === "desc" ? "desc" : "asc",
      outcome: p.get("outcome") || "",
      program: p.get("program") || "",
      institution: p.get("institution") || ""
    };
  }

  function hashFromState(s) {
    var p = new URLSearchParams();
    if (s.sort) {
      p.set("sort", s.sort);
      p.set("dir", s.dir);
    }
    if (s.outcome) p.set("outcome", s.outcome);
    if (s.program) p.set("program", s.program);
    if (s.institution) p.set("institution", s.institution);
    return p.toString();
  }

  function writeHash(hash) {
    var target = hash ? "#" + hash : "";
    if (location.hash === target || (!hash && location.hash === "")) return;
    try {
      history.replaceState(null, "", target || location.pathname + location.search);
    } catch (err) {
      location.replace(target || "#");
    }
  }

  // ---- The page ------------------------------------------------------------

  function render(app, data) {
    var runs = list(data.index);
    var cols = columns(list(data.columns));
    var state = stateFromHash(cols);

    var outcomeSelect = h("select", { id: "filter-outcome", "aria-label": "Outcome" }, [h("option", { value: "", text: "every outcome" })]);
    Object.keys(OUTCOMES).forEach(function (k) {
      var n = runs.filter(function (r) {
        return r.outcome === k;
      }).length;
      if (n) outcomeSelect.appendChild(h("option", { value: k, text: OUTCOMES[k] + " (" + n + ")" }));
    });
    outcomeSelect.appendChild(h("option", { value: "stopped", text: "stopped early or not run" }));
    var programSelect = h("select", { id: "filter-program", "aria-label": "Program" }, [h("option", { value: "", text: "both programs" })]);
    ["81047", "81046"].forEach(function (p) {
      programSelect.appendChild(h("option", { value: p, text: p + (p === "81047" ? " contract" : " person") }));
    });
    var instInput = h("input", { id: "filter-institution", type: "search", placeholder: "institution", "aria-label": "Institution" });
    var status = h("p", { id: "index-status", role: "status" });

    var headRow = h("tr");
    cols.forEach(function (c) {
      var th = h("th", { scope: "col", class: c.numeric ? "num" : null, "data-col": c.key });
      if (c.unsorted) th.textContent = c.heading;
      else
        th.appendChild(
          h("button", {
            type: "button",
            class: "sort",
            text: c.heading,
            on: {
              click: function () {
                var dir = state.sort === c.key && state.dir === "asc" ? "desc" : "asc";
                setState({ sort: c.key, dir: dir, outcome: state.outcome, program: state.program, institution: state.institution });
              }
            }
          })
        );
      headRow.appendChild(th);
    });
    var body = h("tbody");
    var foot = h("tfoot");
    var table = h("table", { id: "index-table", class: "index" }, [
      h("caption", { text: plural(runs.length, "run", "runs") + " in this batch" }),
      h("thead", null, [headRow]),
      body,
      foot
    ]);

    function matches(r) {
      if (state.outcome === "stopped") {
        if (!(r.stopped_early || r.has_run === false)) return false;
      } else if (state.outcome && r.outcome !== state.outcome) return false;
      if (state.program && r.program !== state.program) return false;
      if (state.institution && String(r.institution || "").toLowerCase().indexOf(state.institution.toLowerCase()) < 0) return false;
      return true;
    }

    function setState(next, fromHash) {
      state = next;
      outcomeSelect.value = state.outcome;
      if (outcomeSelect.value !== state.outcome) outcomeSelect.value = "";
      programSelect.value = state.program;
      instInput.value = state.institution;
      var col = cols.filter(function (c) {
        return c.key === state.sort;
      })[0];
      var shown = runs.filter(matches);
      if (col) {
        var order = shown.map(function (r, i) {
          return { r: r, i: i, v: col.value(r) };
        });
        order.sort(function (a, b) {
          var d = typeof a.v === "number" ? a.v - b.v : String(a.v).localeCompare(String(b.v));
          if (state.dir === "desc") d = -d;
          return d || a.i - b.i;
        });
        shown = order.map(function (o) {
          return o.r;
        });
      }
      Array.prototype.forEach.call(headRow.children, function (th) {
        var key = th.getAttribute("data-col");
        if (key === state.sort) th.setAttribute("aria-sort", state.dir === "desc" ? "descending" : "ascending");
        else th.removeAttribute("aria-sort");
      });
      body.replaceChildren.apply(
        body,
        shown.map(function (r) {
          return h(
            "tr",
            { class: r.stopped_early ? "stopped" : r.has_run === false ? "not-run" : null },
            cols.map(function (c) {
              return cell(c, r);
            })
          );
        })
      );
      var t = { runs: 0, stopped: 0, failed: 0, lines: 0, records: 0, errors: 0, warnings: 0 };
      shown.forEach(function (r) {
        if (r.has_run === false) {
          t.failed++;
          return;
        }
        t.runs++;
        if (r.stopped_early) t.stopped++;
        t.lines += num(r.lines);
        t.records += num(r.records);
        t.errors += num(r.errors);
        t.warnings += num(r.warnings);
      });
      var mark = t.stopped ? " *" : "";
      var totalCells = [h("th", { scope: "row", colspan: 5, text: "Total: " + plural(t.runs, "run", "runs") + (t.failed ? ", " + t.failed + " without a run" : "") })];
      ["lines", "records", "errors", "warnings"].forEach(function (k) {
        totalCells.push(h("td", { class: "num", "data-col": k, text: fmt(t[k]) + (k === "lines" ? "" : mark) }));
      });
      totalCells.push(h("td", { colspan: cols.length - 9 }));
      var rows = [h("tr", null, totalCells)];
      if (t.stopped)
        rows.push(
          h("tr", { class: "index-stopped-note" }, [
            h("td", {
              colspan: cols.length,
              id: "index-stopped",
              text: "* The totals hold " + plural(t.stopped, "run", "runs") + " that stopped before the end of the return: their records and errors count only the lines validated."
            })
          ])
        );
      foot.replaceChildren.apply(foot, rows);
      status.textContent = shown.length === runs.length ? "Every run is shown." : plural(shown.length, "run", "runs") + " of " + fmt(runs.length) + " shown.";
      if (!fromHash) writeHash(hashFromState(state));
    }

    outcomeSelect.addEventListener("change", function () {
      setState(Object.assign({}, state, { outcome: outcomeSelect.value }));
    });
    programSelect.addEventListener("change", function () {
      setState(Object.assign({}, state, { program: programSelect.value }));
    });
    instInput.addEventListener("input", function () {
      setState(Object.assign({}, state, { institution: instInput.value }));
    });

    var totals = data.totals || {};
    var summary = h("p", {
      class: "subtitle",
      id: "index-summary",
      text:
        plural(totals.runs, "run", "runs") +
        ", " +
        fmt(totals.clean) +
        " clean" +
        (num(totals.stopped) ? ", " + fmt(totals.stopped) + " stopped early" : "") +
        (num(totals.failed) ? ", " + fmt(totals.failed) + " could not run" : "") +
        "; " +
        plural(totals.records, "record", "records") +
        ", " +
        plural(totals.errors, "error", "errors") +
        ", " +
        plural(totals.warnings, "warning", "warnings") +
        "."
    });

    var rules = list(data.rules);
    var rulesSection = h("section", { id: "across", "aria-label": "Rules across institutions" }, [
      h("h2", { text: "Rules across institutions" }),
      h("p", { class: "legend", text: "Each rule by the institutions whose returns break it, then by records: the first rows are where guidance helps most." }),
      rules.length
        ? h("div", { class: "table-wrap" }, [
            h("table", { id: "across-table", class: "index" }, [
              h("thead", null, [
                h(
                  "tr",
                  null,
                  ["Program", "Rule", "Field", "Message", "Institutions", "Records"].map(function (t, i) {
                    return h("th", { scope: "col", class: i >= 4 || i === 1 ? "num" : null, text: t });
                  })
                )
              ]),
              h(
                "tbody",
                null,
                rules.map(function (r) {
                  return h("tr", { class: num(r.severity) >= 10 ? null : "warning" }, [
                    h("td", { text: String(r.program || "") }),
                    h("td", { class: "num", text: String(r.rule) }),
                    h("td", { text: String(r.field || "") }),
                    h("td", { text: String(r.short || "") + (num(r.severity) >= 10 ? "" : " (warning)") }),
                    h("td", { class: "num", text: fmt(r.institutions) }),
                    h("td", { class: "num", text: fmt(r.records) })
                  ]);
                })
              )
            ])
          ])
        : h("p", { text: "No rule was broken." })
    ]);

    app.replaceChildren(
      h("section", { id: "summary", "aria-label": "Summary of the batch" }, [
        h("h1", { text: document.title }),
        summary,
        h("form", { class: "filters", role: "search", on: { submit: function (e) { e.preventDefault(); } } }, [
          h("label", null, ["Outcome ", outcomeSelect]),
          h("label", null, ["Program ", programSelect]),
          h("label", null, ["Institution ", instInput])
        ]),
        status,
        h("div", { class: "table-wrap" }, [table])
      ]),
      rulesSection,
      h("footer", { text: "Written by vora. The page holds the batch's data and needs nothing else; each run's report is the file beside it that its row links." })
    );

    setState(state, true);
    window.addEventListener("hashchange", function () {
      var next = stateFromHash(cols);
      if (hashFromState(next) === hashFromState(state)) return;
      setState(next, true);
    });
  }

  function start() {
    var app = document.getElementById("app");
    var island = document.getElementById("run-data");
    var data;
    try {
      data = JSON.parse(island ? island.textContent : "");
    } catch (err) {
      app.replaceChildren(h("h1", { text: document.title }), h("p", { class: "notice", id: "page-fault", text: "This page's data cannot be read: " + err.message }));
      window.voraPage.ready = true;
      return;
    }
    render(app, data || {});
    window.voraPage.ready = true;
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
