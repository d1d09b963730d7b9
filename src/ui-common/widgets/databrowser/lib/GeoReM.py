"""Accepted values of reference materials from GeoReM.

GeoReM's pages are read from saved copies in a local folder (the program sets
GEOREM_PAGES_FOLDER before it calls these functions); nothing here opens a network connection.
Three pages are known: a query page of preferred values, a query page of published values and a
detail page of single values. The query pages hold the form "refselect" with its select
"refnames"; posting a name to one answers the page of that material's values; the detail page is
asked for one item of one material by the keys "refmatid" and "itemmeas".

In the folder:
    preferred.html, published.html        the two query pages
    preferred/<name>.html                 the answer to a query page for one material
    published/<name>.html
    detail/<refmatid>/<itemmeas>.html     the detail page of one item
where names are percent-encoded (urllib.parse.quote with no safe characters).
"""

import io
import os
import urllib.parse

import numpy
import pandas
import requests
import scipy.stats
from bs4 import BeautifulSoup

# Seconds allowed for any one request to GeoReM.
TIMEOUT = 2

PREFERRED_QUERY_PAGE = "preferred"
PUBLISHED_QUERY_PAGE = "published"
DETAIL_PAGE = "detail"


def _pages_folder():
    folder = globals().get("GEOREM_PAGES_FOLDER")
    if not folder:
        raise requests.exceptions.ConnectionError("No GeoReM pages folder is set")
    return os.path.realpath(str(folder))


def _page_file(address, data=None, params=None):
    """The saved page that answers a request to the address with the form data or query keys."""
    folder = _pages_folder()
    if params:
        parts = [address] + [urllib.parse.quote(str(params[k]), safe="") for k in ("refmatid", "itemmeas")]
    elif data:
        parts = [address, urllib.parse.quote(str(data.get("refnames", "")), safe="")]
    else:
        parts = [address]
    path = os.path.realpath(os.path.join(folder, *parts) + ".html")
    # Whatever a name holds, the page read lies inside the folder.
    if os.path.commonpath([folder, path]) != folder:
        raise requests.exceptions.InvalidURL("Page outside the GeoReM folder: %s" % path)
    return path


def fetch(address, data=None, params=None, timeout=TIMEOUT):
    """The text of the page at the address: a GET with query keys, a POST with form data, or a plain
    GET. Any failure raises a requests exception."""
    path = _page_file(address, data, params)
    try:
        with open(path, "rb") as f:
            content = f.read()
    except OSError as e:
        raise requests.exceptions.ConnectionError(str(e))
    return content.decode("utf-8", errors="replace")


def _options(address):
    try:
        page = fetch(address)
    except requests.exceptions.RequestException:
        return []
    soup = BeautifulSoup(page, "lxml")
    form = soup.find("form", id="refselect")
    if form is None:
        return []
    select = form.find("select", attrs={"name": "refnames"})
    if select is None:
        return []
    return sorted(str(o.get("value")) for o in select.find_all("option") if o.get("value") is not None)


def get_preferred_options():
    return _options(PREFERRED_QUERY_PAGE)


def get_published_options():
    return _options(PUBLISHED_QUERY_PAGE)


def _form(rm_name):
    return {"refnames": rm_name, "version": "", "bibliographyid": "", "analysesid": ""}


def _number(value):
    """A float of the cell, or None when it holds no number."""
    try:
        number = float(value)
    except (TypeError, ValueError):
        return None
    return number


def _text(value):
    if value is None or (isinstance(value, float) and numpy.isnan(value)):
        return ""
    return str(value)


def get_preferred_rm_data(rm_name):
    if not rm_name:
        raise ValueError("No name provided")
    try:
        page = fetch(PREFERRED_QUERY_PAGE, data=_form(rm_name))
    except requests.exceptions.RequestException:
        return {}
    try:
        tables = pandas.read_html(io.StringIO(page), skiprows=1, index_col=0, header=0)
    except ValueError:
        tables = []
    if len(tables) < 2:
        raise ValueError("Could not find %s on GeoReM or got unexpected data" % rm_name)
    result = {}
    for item, row in tables[-1].iterrows():
        value = _number(row.get("Value"))
        if value is None:
            print("Skipped %s: its value is no number" % item)
            continue
        uncert = _number(row.get("Uncertainty"))
        result[str(item)] = {
            "value": value,
            "uncert": 0.0 if uncert is None or numpy.isnan(uncert) else uncert,
            "uncert_type": _text(row.get("Uncertainty Type")),
            "units": _text(row.get("Unit")),
        }
    return result


def _summary(table):
    """One item from the rows of its detail table, or None when there is nothing to take."""
    if len(table) == 0:
        return None
    if len(table) == 1:
        row = table.iloc[0]
        value = _number(row.get("Value"))
        if value is None:
            return None
        uncert = _number(row.get("Uncertainty"))
        return {
            "value": value,
            "uncert": 0.0 if uncert is None or numpy.isnan(uncert) else uncert,
            "uncert_type": _text(row.get("Uncertainty Type")),
            "units": _text(row.get("Unit")),
        }
    try:
        units = str(table["Unit"].mode().iloc[0])
    except Exception:
        units = "none"
    values = pandas.to_numeric(table["Value"], errors="coerce").dropna().to_numpy(dtype=float)
    if len(values) == 0:
        return None
    # Rows further than two standard deviations from the mean are left out; when all rows are
    # equal (no spread) every row is kept.
    if numpy.std(values) > 0:
        kept = values[numpy.abs(scipy.stats.zscore(values)) < 2]
    else:
        kept = values
    return {
        "value": float(numpy.mean(kept)),
        "uncert": float(numpy.std(kept, ddof=1)) if len(kept) > 1 else 0.0,
        "uncert_type": "SD",
        "units": units,
    }


def get_published_rm_data(rm_name):
    if not rm_name:
        raise ValueError("No name provided")
    try:
        page = fetch(PUBLISHED_QUERY_PAGE, data=_form(rm_name))
    except requests.exceptions.RequestException:
        return {}
    soup = BeautifulSoup(page, "lxml")
    field = soup.find("input", attrs={"name": "chk_singlevalues"})
    if field is None or not field.get("value"):
        raise ValueError("Could not find %s on GeoReM or got unexpected data" % rm_name)
    refmatid = field.get("value")
    try:
        tables = pandas.read_html(io.StringIO(page), skiprows=1, index_col=0)
    except ValueError:
        tables = []
    if not tables:
        raise ValueError("Could not find %s on GeoReM or got unexpected data" % rm_name)
    items = [str(i) for i in tables[-1].index]

    from ostrel.ui import ProgressIndicator

    progress = ProgressIndicator("GeoReM Data Import")
    result = {}
    n = len(items)
    for i, item in enumerate(items):
        progress.message = "Processing " + item
        progress.progress = int(100 * i / n)
        try:
            detail = fetch(DETAIL_PAGE, params={"refmatid": refmatid, "itemmeas": item})
        except requests.exceptions.RequestException:
            print("Failed to get " + item)
            continue
        try:
            detail_tables = pandas.read_html(io.StringIO(detail), header=0)
        except ValueError:
            continue
        if not detail_tables:
            continue
        summary = _summary(detail_tables[0])
        if summary is not None:
            result[item] = summary
    progress.progress = 100
    progress.finished.emit()
    return result
